# Shared by the scripts: build tree, virtual display and persistent wineserver.
# Each helper stops only what it started itself.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="${BUILD_DIR:-$root/build}"
native_dir="${NATIVE_BUILD_DIR:-$build_dir/native}"  # the bridge's native sanitizer build
wine_bin=/usr/lib/wine
export PATH="$wine_bin:$PATH"
# The scripts' Python (the whole-system driver, the benchmarks) shares the tests' helpers; ctest
# gives its tests their own path (VEMBRA_TEST_PYTHON in CMakeLists.txt).
export PYTHONPATH="$root/tests/support${PYTHONPATH:+:$PYTHONPATH}"

configure_and_build() {
  if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S "$root" -B "$build_dir" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release
  fi
  cmake --build "$build_dir" "$@"
}

started_xvfb=
start_xvfb() {
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    started_xvfb=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$started_xvfb" 2>/dev/null || break
      sleep 0.1
    done
    if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$started_xvfb" 2>/dev/null; then
      export DISPLAY=":$n"
      return 0
    fi
  done
  echo "could not start Xvfb" >&2
  return 1
}

started_wineserver_prefix=
start_wineserver() {
  export WINEPREFIX="$build_dir/wineprefix"
  mkdir -p "$WINEPREFIX"
  if wineserver -p 2>/dev/null; then
    started_wineserver_prefix=$WINEPREFIX
  fi
  "$build_dir/wine-run" cmd /c exit >/dev/null 2>&1 || true   # makes the prefix on first use
}

# Starts the prefix's desktop once, outside any test, and keeps it for the run; otherwise
# every window test starts it anew and waits, through its inherited pipes, for it to end.
started_keeper=
start_desktop_keeper() {
  local keeper="$build_dir/tools/desktop_keeper.exe"
  [ -f "$keeper" ] || return 0
  local ready="$build_dir/tools/desktop_keeper.ready"
  rm -f "$ready"
  "$build_dir/wine-run" "$keeper" "$ready" </dev/null >/dev/null 2>&1 &
  started_keeper=$!
  for _ in $(seq 300); do
    [ -f "$ready" ] && return 0
    sleep 0.1
  done
  echo "desktop keeper did not start; window tests will be slow" >&2
}

stop_started() {
  if [ -n "$started_keeper" ]; then
    kill "$started_keeper" 2>/dev/null || true
  fi
  if [ -n "$started_wineserver_prefix" ]; then
    WINEPREFIX="$started_wineserver_prefix" wineserver -k 2>/dev/null || true
  fi
  if [ -n "$started_xvfb" ]; then
    kill "$started_xvfb" 2>/dev/null || true
    wait "$started_xvfb" 2>/dev/null || true
  fi
}

# What every run of the Wine tests has around it: the virtual display, the build tree's
# persistent wineserver and the prefix's desktop, stopped when the calling script ends.
start_test_session() {
  trap stop_started EXIT
  start_xvfb
  start_wineserver
  start_desktop_keeper
}

# Runs the Wine tests that the ctest arguments select, two at a time unless TEST_JOBS says
# otherwise. A selection that matches no test fails, unless it matched native tests only
# (-L native), which scripts/native_test.sh runs.
run_wine_tests() {
  local no_tests=error
  if [ "$(selected_test_count "$native_dir" "$@")" != 0 ]; then no_tests=ignore; fi
  ctest --test-dir "$build_dir" --output-on-failure --timeout 300 -j "${TEST_JOBS:-2}" \
    --no-tests="$no_tests" "$@"
}

# How many tests of the tree in $1 the ctest arguments after it select (0 when the tree is not
# configured or cannot list them).
selected_test_count() {
  local dir=$1 count=
  shift
  if [ -f "$dir/CTestTestfile.cmake" ]; then
    count=$(ctest --test-dir "$dir" -N "$@" | sed -n 's/^Total Tests: //p') || count=
  fi
  echo "${count:-0}"
}
