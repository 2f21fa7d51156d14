#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the whole system on a virtual display:
# vembranotes.exe with the stand-in application, a real MCP client session through
# vembra_mcp with the token from the application's secure store, a secondary window,
# a screenshot of the desktop (out/desktop.png), and the close of the main window.
#
# The run has a Wine prefix of its own (made from the build tree's), so that its Wine
# desktop with title bars and its secure store leave the tests' prefix as it was.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

echo "run: [1/6] setting up, building, starting a virtual display"
bash "$root/scripts/setup.sh"
configure_and_build --target vembranotes vembra_mcp standin_app system_window_mover

runtime_dir="$build_dir/bin"          # vembranotes.exe beside the engine, plug-ins and data/
driver="$root/tests/system/system_driver.py"
mover="$build_dir/tests/system/system_window_mover.exe"
work=$(mktemp -d)
prefix="$work/prefix"
host_pid=

stop_host() {
  if [ -n "$host_pid" ] && kill -0 "$host_pid" 2>/dev/null; then
    echo "run: stopping vembranotes"
    kill "$host_pid" 2>/dev/null || true
  fi
  [ -z "$host_pid" ] || wait "$host_pid" 2>/dev/null || true
  host_pid=
}
stop_prefix() {
  [ -d "$prefix" ] || return 0
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  WINEPREFIX="$prefix" wineserver -w 2>/dev/null || true
}
trap 'stop_host; stop_prefix; stop_started; rm -rf "$work"' EXIT
start_xvfb
echo "run: virtual display $DISPLAY"
python3 "$driver" make-prefix --wine-run "$build_dir/wine-run" --source "$build_dir/wineprefix" --path "$prefix"
export WINE_RUN_PREFIX="$prefix" WINEPREFIX="$prefix"

# The agent API on its usual port unless it is taken (then on a free one).
agent_api_port=${AGENT_API_PORT:-9721}
if ! python3 -c "import socket,sys; socket.create_server(('127.0.0.1', int(sys.argv[1]))).close()" \
    "$agent_api_port" 2>/dev/null; then
  agent_api_port=$(python3 -c "import socket; s=socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")
fi
agent_api_url="http://127.0.0.1:$agent_api_port"

echo "run: [2/6] starting vembranotes.exe in $runtime_dir"
port_file="$work/automation.port"
(
  cd "$runtime_dir"
  STANDIN_AGENT_API_PORT=$agent_api_port \
  STANDIN_AUTOMATION_PORT_FILE="Z:${port_file//\//\\}" \
    exec "$build_dir/wine-run" ./vembranotes.exe
) &
host_pid=$!
python3 "$driver" wait-ready --port-file "$port_file" --pid "$host_pid" --agent-api-url "$agent_api_url"
automation_port=$(cat "$port_file")

echo "run: [3/6] MCP client session through vembra_mcp, token from the secure store (-> to the bridge, <- from it)"
env -u VEMBRA_TOKEN -u VEMBRA_SECURE_STORE_PATH \
  WINE_RUN="$build_dir/wine-run" \
  VEMBRA_MCP_EXE="$build_dir/bridge/vembra_mcp.exe" \
  VEMBRA_HTTP_URL="$agent_api_url/api/v1/mcp" \
  VEMBRA_USE_KEYCHAIN=1 \
  node "$root/tests/system/mcp_session.mjs" --print

echo "run: [4/6] opening a secondary window through the application"
python3 "$driver" open-window --port "$automation_port" --title "Vembra Notes - second window" \
  --wine-run "$build_dir/wine-run" --mover "$mover" --prefix "$prefix" \
  --display "$DISPLAY" --probe-picture "$work/probe.png"

echo "run: [5/6] screenshot of the desktop"
mkdir -p "$root/out"
import -display "$DISPLAY" -window root "$root/out/desktop.png"
echo "run: screenshot saved to $root/out/desktop.png"

echo "run: [6/6] closing the main window"
python3 "$driver" close --port "$automation_port"
for _ in $(seq 600); do kill -0 "$host_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$host_pid" 2>/dev/null && { echo "run: vembranotes did not end within 60 s" >&2; exit 1; }
status=0
wait "$host_pid" || status=$?
host_pid=
echo "run: vembranotes exited with code $status"
exit "$status"
