#!/usr/bin/env bash
# The inner loop: keeps a virtual display, the build tree's wineserver and its desktop running
# for as long as a shell of its own lives, so that one test reruns in seconds.
#   bash scripts/dev-env.sh                 # a shell; in it, e.g.:
#       cmake --build build && ctest --test-dir build -R host_main_window
#   bash scripts/dev-env.sh ctest --test-dir build -R host_sub_window   # one command, then all stops
# The first use builds the tree as scripts/test.sh does; later uses start in about a second.
# In this set-up ctest fails a selection that matches no test (--no-tests=error).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bash "$root/scripts/setup.sh" >/dev/null
[ -f "$build_dir/build.ninja" ] || configure_and_build

# CMake 3.25's ctest takes the no-tests action only as an option: a ctest first on PATH that
# gives it, for the command and for the shell alike.
shim_dir=$(mktemp -d)
printf '#!/bin/sh\nexec %q --no-tests=error "$@"\n' "$(command -v ctest)" >"$shim_dir/ctest"
chmod +x "$shim_dir/ctest"
export PATH="$shim_dir:$PATH"

trap 'stop_started; rm -rf "$shim_dir"' EXIT
start_xvfb
start_wineserver
start_desktop_keeper
export BUILD_DIR="$build_dir"
if [ $# -gt 0 ]; then
  "$@"
else
  echo "dev-env: DISPLAY=$DISPLAY WINEPREFIX=$WINEPREFIX; leave the shell to stop them"
  "${SHELL:-/bin/bash}" -i
fi
