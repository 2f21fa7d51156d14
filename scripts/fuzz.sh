#!/usr/bin/env bash
# Runs the bridge's fuzz targets for longer than the test run does, on demand:
#   bash scripts/fuzz.sh [seconds per target, default 300] [target ...]
# Targets: request_id unicode_text store_plaintext bridge_config line_reader relay
# redirect_location (all by default). Inputs that find new paths collect in
# build/native/fuzz-corpus/<target>; an input that breaks a check is saved in
# build/native/fuzz-artifacts/. Copy such an input into bridge/fuzz/corpus/<target>/ once the
# fault is mended: every test run then replays it.
set -euo pipefail
source "$(dirname "$0")/native_test.sh"
seconds="${1:-300}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(request_id unicode_text store_plaintext bridge_config line_reader relay
                                     redirect_location)

bash "$root/scripts/setup.sh"
configure_native
cmake --build "$native_dir"
sanitizer_options
status=0
for target in "${targets[@]}"; do
  corpus="$native_dir/fuzz-corpus/$target"
  artifacts="$native_dir/fuzz-artifacts"
  mkdir -p "$corpus" "$artifacts"
  dictionary=()
  [ -f "$root/bridge/fuzz/$target.dict" ] && dictionary=(-dict="$root/bridge/fuzz/$target.dict")
  echo "fuzz: $target for $seconds s"
  "$native_dir/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "${dictionary[@]}" \
    "$corpus" "$root/bridge/fuzz/corpus/$target" || { status=$?; echo "fuzz: $target FAILED"; }
done
exit "$status"
