#!/usr/bin/env bash
# Installs what is missing, builds both programs in release mode and writes a release to out/:
#   out/VembraNotes-<version>-x64.msi        per machine, C:\Program Files\Vembra Notes
#   out/VembraNotes-<version>-x64-user.msi   per user, %LOCALAPPDATA%\Programs\Vembra Notes
#   out/VembraNotes-<version>-x64.zip        the same files, portable
#   out/SHA256SUMS
# Signed with Authenticode when VEMBRA_SIGN_CERT (a PKCS#12 file) and VEMBRA_SIGN_PASSWORD_FILE
# (the file holding its password) are set; VEMBRA_SIGN_TIMESTAMP_URL adds an RFC 3161 time
# stamp. Every file in the packages carries the time of the last commit (SOURCE_DATE_EPOCH,
# when set, instead), so the same commit gives the same packages.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bash "$root/scripts/setup.sh"
# The build tree is configured in release mode whatever it was before.
cmake -S "$root" -B "$build_dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --target vembra_release_files
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)
fi
export SOURCE_DATE_EPOCH
python3 "$root/packaging/release.py" --inputs "$build_dir/packaging/release_inputs.txt" \
  --output-dir "$root/out"
