#!/usr/bin/env bash
# Builds the release of the current commit twice, from two copies of the sources in folders of
# different names and into two build folders of different names, and compares the results
# byte for byte: both packages, the zip, and each program and library in it. Exit status 0 when
# everything is identical. Run on demand (it builds everything twice); it is not a test.
#   bash scripts/check-reproducible.sh [--keep]   (--keep leaves the work folder for a look)
# Only committed files take part: the copies come from `git archive HEAD`.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
keep=
[ "${1:-}" = "--keep" ] && keep=1
bash "$root/scripts/setup.sh" >/dev/null
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "check-reproducible: note: uncommitted changes are not part of the check" >&2
fi
commit=$(git -C "$root" rev-parse --short HEAD)
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
unset VEMBRA_SIGN_CERT VEMBRA_SIGN_PASSWORD_FILE VEMBRA_SIGN_TIMESTAMP_URL

work=$(mktemp -d "${TMPDIR:-/tmp}/vembra-reproducible-XXXXXX")
if [ -z "$keep" ]; then
  trap 'rm -rf "$work"' EXIT
fi

build_once() {   # <name of the copy> <name of its build folder>
  local source="$work/$1" build="$work/$1/$2"
  mkdir -p "$source"
  git -C "$root" archive HEAD | tar -x -C "$source"
  # The third-party headers that setup.sh fetched live outside git.
  cp -a "$root/.deps" "$source/.deps"
  echo "check-reproducible: building $commit in $source"
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target vembra_release_files >/dev/null
  python3 "$source/packaging/release.py" --inputs "$build/packaging/release_inputs.txt" \
    --output-dir "$work/out-$1" >/dev/null
}
build_once first build
build_once second-copy other-build-folder

# Every released file, then every file inside the zips.
status=0
compare() {   # <label> <file> <file>
  if cmp -s "$2" "$3"; then
    echo "identical  $1"
  else
    echo "DIFFERENT  $1"
    status=1
  fi
}
for file in "$work/out-first"/*; do
  compare "$(basename "$file")" "$file" "$work/out-second-copy/$(basename "$file")"
done
for side in first second-copy; do
  mkdir -p "$work/unzipped-$side"
  (cd "$work/unzipped-$side" && python3 -m zipfile -e "$work/out-$side"/*.zip .)
done
while IFS= read -r -d '' file; do
  relative=${file#"$work/unzipped-first/"}
  compare "  $relative" "$file" "$work/unzipped-second-copy/$relative"
done < <(find "$work/unzipped-first" -type f -print0 | sort -z)
if [ "$status" -eq 0 ]; then
  echo "check-reproducible: $commit builds to the same bytes in both folders"
else
  echo "check-reproducible: $commit builds to different bytes (work folder: $work)" >&2
  trap - EXIT
fi
exit "$status"
