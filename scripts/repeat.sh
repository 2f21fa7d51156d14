#!/usr/bin/env bash
# Runs the Wine tests that the ctest arguments select N times over, two at a time, in the same
# set-up as scripts/test.sh, and stops at the first run with a failure, printing that run's
# output (the failed test's own output included) and the names of the tests that failed.
#   bash scripts/repeat.sh 30 -R vembra_mcp_tls
#   bash scripts/repeat.sh 10 -L display
# The native tests (-L native) are not among them: scripts/native_test.sh runs those.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

runs=${1:-}
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/repeat.sh N [ctest arguments]   (N: how many runs, at least 1)" >&2
  exit 2
fi
shift

bash "$root/scripts/setup.sh"
configure_and_build
selected=$(selected_test_count "$build_dir" "$@")
if [ "$selected" = 0 ]; then
  echo "repeat: the arguments select no test of $build_dir" >&2
  exit 2
fi
start_test_session

log=$(mktemp)
trap 'stop_started; rm -f "$log"' EXIT
for run in $(seq "$runs"); do
  started=$SECONDS
  if run_wine_tests --stop-on-failure "$@" >"$log" 2>&1; then
    echo "repeat: run $run of $runs passed ($selected tests, $((SECONDS - started)) s)"
    continue
  fi
  cat "$log"
  echo "repeat: run $run of $runs failed; the tests that failed:"
  sed 's/^[0-9]*:/  /' "$build_dir/Testing/Temporary/LastTestsFailed.log" 2>/dev/null || true
  exit 1
done
echo "repeat: all $runs runs passed"
