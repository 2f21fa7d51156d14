#!/usr/bin/env bash
# Installs what this machine is missing for building and testing: Debian packages,
# the single-header cpp-httplib from Debian's source package, and the npm test tools.
# Safe to run again: it only installs what is not there yet.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  cmake ninja-build g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  wine wine64 xvfb x11-utils xauth imagemagick
  nlohmann-json3-dev googletest dpkg-dev xz-utils
  wixl msitools osslsigncode openssl   # the packages and their signatures
  python3-yaml                  # reads the package manager's manifests in the release tests
  clang-14 libclang-rt-14-dev   # the native sanitizer and fuzzing build of the bridge
  lld-14                        # links the programs' second, clang build
  llvm-14                       # llvm-dlltool-14: import libraries as the platform's tool writes them
  clang-format-14               # the programs' formatting, checked by the tests
  openssl                       # certificates for the bridge's TLS tests
)
# One query for all of them, so that a machine with everything in place passes in well under
# a second and never reaches the package manager.
installed=" $(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null \
  | awk '$2 ~ /^ii/ { printf "%s ", $1 }' || true) "
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)
command -v python3 >/dev/null || missing+=(python3)

apt_updated=
apt_update() { [ -n "$apt_updated" ] || { apt-get update -q; apt_updated=1; }; }
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt_update
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# cpp-httplib: the -dev package holds only a split header for its Linux library; the Windows
# build needs the single header, which Debian's source package (with its patches) provides.
httplib_dir="$root/.deps/cpp-httplib"
if [ ! -f "$httplib_dir/httplib.h" ]; then
  echo "setup: fetching cpp-httplib from Debian's source package"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  src_list="$work/src.sources"
  sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources 2>/dev/null > "$src_list" \
    || printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' > "$src_list"
  mkdir -p "$work/lists/partial"
  apt_opts=(-o "Dir::Etc::SourceList=$src_list" -o Dir::Etc::SourceParts=/dev/null -o "Dir::State::Lists=$work/lists")
  apt-get -q "${apt_opts[@]}" update >/dev/null
  (cd "$work" && apt-get -q "${apt_opts[@]}" source --download-only cpp-httplib >/dev/null 2>&1)
  (cd "$work" && dpkg-source --no-check -x cpp-httplib_*.dsc src >/dev/null)
  mkdir -p "$httplib_dir"
  cp "$work/src/httplib.h" "$work/src/LICENSE" "$httplib_dir/"
  rm -rf "$work"
  trap - EXIT
fi

# npm test tools (the official MCP SDK for the real-client tests), pinned by the lock file.
for dir in "$root"/tests/mcp_client; do
  if [ -f "$dir/package-lock.json" ] && [ ! -d "$dir/node_modules" ]; then
    echo "setup: npm ci in ${dir#$root/}"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done
echo "setup: ready"
