#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (under Wine, on a virtual display).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bash "$root/scripts/setup.sh"
configure_and_build
trap stop_started EXIT
start_xvfb
start_wineserver
start_desktop_keeper
ctest --test-dir "$build_dir" --output-on-failure --timeout 300 -j "${TEST_JOBS:-2}" "$@"
