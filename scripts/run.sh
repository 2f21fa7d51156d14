#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the system end to end: the agent API
# (for now its stand-in) and a real MCP client session through vembra_mcp under Wine,
# printing every message that crosses the bridge.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

bash "$root/scripts/setup.sh"
configure_and_build --target vembra_mcp agent_api_standin_exe

standin_pid=
stop_standin() {
  if [ -n "$standin_pid" ]; then
    kill "$standin_pid" 2>/dev/null || true
    wait "$standin_pid" 2>/dev/null || true
  fi
}
trap 'stop_standin; stop_started' EXIT
start_wineserver

# A fresh token for this run; the agent API and the bridge must agree on it.
token=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')

# The agent API stand-in on a free loopback port; it prints the port once it listens.
standin_out=$(mktemp)
"$build_dir/wine-run" "$build_dir/standins/agent_api/agent_api_standin.exe" \
  --token "$token" --port "${AGENT_API_PORT:-0}" >"$standin_out" 2>&1 &
standin_pid=$!
for _ in $(seq 300); do
  grep -q "listening on" "$standin_out" && break
  kill -0 "$standin_pid" 2>/dev/null || { cat "$standin_out" >&2; exit 1; }
  sleep 0.1
done
base_url=$(sed -n 's/^agent-api-standin listening on \(http:[^ ]*\)\r\?$/\1/p' "$standin_out")
rm -f "$standin_out"
[ -n "$base_url" ] || { echo "run: the agent API stand-in did not start" >&2; exit 1; }
mcp_url="$base_url/api/v1/mcp"
echo "run: agent API stand-in at $mcp_url"

echo "run: MCP client session through vembra_mcp (-> to the bridge, <- from it)"
WINE_RUN="$build_dir/wine-run" \
VEMBRA_MCP_EXE="$build_dir/bridge/vembra_mcp.exe" \
VEMBRA_HTTP_URL="$mcp_url" \
VEMBRA_TOKEN="$token" \
  node "$root/tests/mcp_client/session.mjs"
