#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (under Wine, on a virtual display,
# and the bridge's logic natively under the sanitizers, fuzz targets included).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bash "$root/scripts/setup.sh"
configure_and_build
# The bridge's logic built natively under the sanitizers, its tables and its fuzz targets; a
# failure there still lets the Windows tests run, and fails the whole run at the end.
status=0
bash "$root/scripts/native_test.sh" "$@" || status=$?
start_test_session
run_wine_tests "$@" || status=$?
exit "$status"
