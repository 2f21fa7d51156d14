#!/usr/bin/env bash
# Runs the bridge's fuzz targets for longer than the test run does, on demand:
#   bash scripts/fuzz.sh [seconds per target, default 300] [target ...]
# These are the test run's own fuzz tests (bridge/native/CMakeLists.txt holds the targets and
# their options; `ctest --test-dir build/native -N -L fuzz` lists them), each given more time.
# Inputs that find new paths collect in build/native/fuzz-corpus/<target>; an input that breaks
# a check is saved in build/native/fuzz-artifacts/. Copy such an input into
# bridge/fuzz/corpus/<target>/ once the fault is mended: every test run then replays it.
set -euo pipefail
source "$(dirname "$0")/native_test.sh"
seconds="${1:-300}"
shift || true

bash "$root/scripts/setup.sh"
FUZZ_SECONDS="$seconds" configure_native
cmake --build "$native_dir"
sanitizer_options
selection=(-L fuzz)
if [ $# -gt 0 ]; then
  selection+=(-R "^native\.fuzz\.($(IFS='|'; echo "$*"))\$")
fi
status=0
ctest --test-dir "$native_dir" --output-on-failure "${selection[@]}" || status=$?
# The test run's short budget again, for whoever runs ctest there next.
FUZZ_SECONDS= configure_native
exit "$status"
