#!/usr/bin/env bash
# Builds vembra_mcp and the direct WinHTTP client, then benchmarks the bridge against a
# Linux-side echo server. Extra arguments go to bridge_bench.py (e.g. --rounds 3 --only small).
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

configure_and_build --target vembra_mcp bench_direct_client bench_pipe_echo bench_forward_loop
trap stop_started EXIT
start_wineserver

python3 "$root/bench/bridge_bench.py" \
  --wine-run "$build_dir/wine-run" \
  --bridge "$build_dir/bridge/vembra_mcp.exe" \
  --direct "$build_dir/bench/bench_direct_client.exe" \
  --pipe-echo "$build_dir/bench/bench_pipe_echo.exe" \
  --forward-loop "$build_dir/bench/bench_forward_loop.exe" "$@"
