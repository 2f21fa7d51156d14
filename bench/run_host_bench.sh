#!/usr/bin/env bash
# Builds the host, the stand-in platform and the window probe, then times the host's start to
# a visible main window and a second start's hand-off, on a virtual display. Extra arguments
# go to host_bench.py (e.g. --rounds 9).
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

configure_and_build --target vembranotes host_window_probe
trap stop_started EXIT
start_xvfb
start_wineserver
start_desktop_keeper

python3 "$root/bench/host_bench.py" \
  --wine-run "$build_dir/wine-run" \
  --probe "$build_dir/bin/host_window_probe.exe" \
  --host "$build_dir/bin/vembranotes.exe" "$@"
