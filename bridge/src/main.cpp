// vembra_mcp: relays the agent's JSON-RPC lines to the application's local agent API.
// Start-up order: configuration, then the probe, then the relay; nothing reaches standard
// output before the probe has passed.

#include "agent_api.h"
#include "bridge_config.h"
#include "message_output.h"
#include "relay.h"
#include "secure_store.h"
#include "win/std_streams.h"
#include "win/windows_secure_store.h"
#include "win/windows_environment.h"
#include "win/winhttp_client.h"

int main() {
  UseBinaryStandardStreams();

  const WindowsEnvironment environment;
  const auto config = LoadBridgeConfig(environment, [&](std::string_view key) {
    return ReadSecureStoreToken(environment, key, WindowsSecureStoreSystem());
  });
  if (!config) ReportFatalError(config.error());

  WinHttpClient http;
  if (const Status probed = ProbeAgentApi(config.value(), http); !probed) {
    ReportFatalError(probed.error());
  }

  Status relayed = Ok{};
  {
    StandardInput input;
    StandardOutput output;
    relayed = RunRelay(config.value(), input, output, http);
  }
  if (!relayed) ReportFatalError(relayed.error());
  return 0;
}
