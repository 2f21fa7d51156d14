#!/usr/bin/env bash
# Builds the bridge's Windows-free logic natively with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (into build/native), then runs its unit tables and every fuzz
# target for a short fixed time (FUZZ_SECONDS each, default 10). Extra arguments go to ctest;
# when they select none of the native tests, nothing is built.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

configure_native() {
  if [ ! -f "$native_dir/build.ninja" ]; then
    CXX=clang++-14 cmake -S "$root/bridge/native" -B "$native_dir" -G Ninja >/dev/null
  fi
  cmake "$native_dir" -DFUZZ_SECONDS="${FUZZ_SECONDS:-10}" >/dev/null
}

sanitizer_options() {
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  # Function names in sanitizer reports, where LLVM's tools are installed.
  if [ -x /usr/bin/llvm-symbolizer-14 ]; then export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14; fi
}

# Only when run as a script: scripts/fuzz.sh borrows configure_native.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  configure_native
  if [ "$(selected_test_count "$native_dir" "$@")" = 0 ]; then
    echo "native: no native test selected"
    exit 0
  fi
  echo "native: building the sanitized bridge logic in $native_dir"
  cmake --build "$native_dir"
  sanitizer_options
  ctest --test-dir "$native_dir" --output-on-failure -j "${TEST_JOBS:-2}" "$@"
fi
