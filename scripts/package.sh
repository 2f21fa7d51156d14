#!/usr/bin/env bash
# Installs what is missing, builds both programs in release mode and writes the Windows
# Installer package and the portable zip of the same files to out/:
#   out/VembraNotes-<version>-x64.msi   out/VembraNotes-<version>-x64.zip
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bash "$root/scripts/setup.sh"
# The build tree is configured in release mode whatever it was before.
cmake -S "$root" -B "$build_dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --target vembra_package
version=$(sed -n 's/^#define VEMBRA_VERSION_TEXT "\(.*\)"$/\1/p' "$build_dir/generated/vembra_version.h")
mkdir -p "$root/out"
for file in "$build_dir/package/VembraNotes-$version-x64".{msi,zip}; do
  cp "$file" "$root/out/"
  echo "package: $root/out/$(basename "$file")"
done
