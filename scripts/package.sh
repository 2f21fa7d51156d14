#!/usr/bin/env bash
# Installs what is missing, builds both programs in release mode and writes a release to out/:
#   out/VembraNotes-<version>-x64.msi        per machine, C:\Program Files\Vembra Notes
#   out/VembraNotes-<version>-x64-user.msi   per user, %LOCALAPPDATA%\Programs\Vembra Notes
#   out/VembraNotes-<version>-x64.zip        the same files, portable
#   out/winget/                              the package manager's manifests (with VEMBRA_RELEASE_URL)
#   out/SHA256SUMS
# The release is made from the same three inputs as the build, the stand-ins by default:
#   VEMBRA_FLUTTER_PLATFORM_DIR  the platform folder (default: the stand-in engine's, built here)
#   VEMBRA_PLUGIN_DIR            the plug-in libraries      } with VEMBRA_STANDINS=OFF, which a
#   VEMBRA_APP_DIR               the compiled application  } team's release sets: then no
#                                (app.so, flutter_assets/)  } stand-in is compiled
#   VEMBRA_REDIST_DIR            the platform compiler's redistributable runtime libraries
#                                (msvcp140.dll, vcruntime140.dll, ...), for plug-ins built by it
# Every DLL of VEMBRA_PLUGIN_DIR goes beside the host. Then the import tables of every packaged
# file are followed: each imported DLL must be packaged, part of Windows
# (packaging/part_of_windows.py) or in VEMBRA_REDIST_DIR, whose needed libraries go beside the
# host (app-local); anything else stops the release, naming the DLL and its importer.
# Signed with Authenticode when VEMBRA_SIGN_CERT (a PKCS#12 file) and VEMBRA_SIGN_PASSWORD_FILE
# (the file holding its password) are set; VEMBRA_SIGN_TIMESTAMP_URL adds an RFC 3161 time
# stamp. VEMBRA_RELEASE_URL, the https folder the release will be published under, adds the
# manifests. Every file in the packages carries the time of the last commit (SOURCE_DATE_EPOCH,
# when set, instead), so the same commit gives the same packages.
# BUILD_DIR moves the build tree (default build/, or build-release/ without the stand-ins, so
# that a team's release never changes the tree that the tests use); OUT_DIR moves out/.
set -euo pipefail
standins=${VEMBRA_STANDINS:-ON}
case "${standins^^}" in
  ON) standins=ON ;;
  OFF) standins=OFF
       [ -n "${BUILD_DIR:-}" ] || BUILD_DIR="$(cd "$(dirname "$0")/.." && pwd)/build-release" ;;
  *) echo "release: VEMBRA_STANDINS is ON or OFF, not '$standins'" >&2; exit 1 ;;
esac
# Checked before the build tree is touched: with the stand-ins, these folders would be ignored.
for setting in VEMBRA_PLUGIN_DIR VEMBRA_APP_DIR; do
  if [ "$standins" = ON ] && [ -n "${!setting:-}" ]; then
    echo "release: $setting is set, but VEMBRA_STANDINS is ON, which releases the stand-ins:" \
         "set VEMBRA_STANDINS=OFF" >&2
    exit 1
  fi
done
source "$(dirname "$0")/lib.sh"
out_dir="${OUT_DIR:-$root/out}"
bash "$root/scripts/setup.sh"
# The build tree is configured in release mode with this release's inputs, whatever it had
# before; an input left unset takes its default again.
cmake -S "$root" -B "$build_dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DVEMBRA_STANDINS="$standins" \
  -DVEMBRA_FLUTTER_PLATFORM_DIR="${VEMBRA_FLUTTER_PLATFORM_DIR:-}" \
  -DVEMBRA_PLUGIN_DIR="${VEMBRA_PLUGIN_DIR:-}" -DVEMBRA_APP_DIR="${VEMBRA_APP_DIR:-}" \
  -DVEMBRA_REDIST_DIR="${VEMBRA_REDIST_DIR:-}" >/dev/null
cmake --build "$build_dir" --target vembra_release_files
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)
fi
export SOURCE_DATE_EPOCH
python3 "$root/packaging/release.py" --inputs "$build_dir/packaging/release_inputs.txt" \
  --output-dir "$out_dir"
