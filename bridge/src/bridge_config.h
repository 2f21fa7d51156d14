#pragma once
// The bridge's configuration: endpoint, status URL and token, read once at start-up.

#include <functional>
#include <string>
#include <string_view>

#include "bridge_error.h"
#include "environment.h"

struct BridgeConfig {
  std::string mcp_url;     // always ends with "/api/v1/mcp"
  std::string status_url;  // mcp_url with "/api/v1/status" for every "/api/v1/mcp"
  std::string token;       // exactly as obtained, possibly empty
};

inline constexpr std::string_view kDefaultMcpUrl = "http://127.0.0.1:9721/api/v1/mcp";
inline constexpr std::string_view kMcpPathSuffix = "/api/v1/mcp";
inline constexpr std::string_view kStatusPath = "/api/v1/status";
inline constexpr std::string_view kSecureStoreTokenKey = "agent-api-token";

// Reads the token stored under a key in the application's secure store.
using SecureStoreReader = std::function<Result<std::string>(std::string_view key)>;

// Endpoint, then its check, then the token source switch and the token, then the status URL;
// the first failure ends it. `read_secure_store` is called only when VEMBRA_USE_KEYCHAIN is "1".
Result<BridgeConfig> LoadBridgeConfig(const Environment& env,
                                      const SecureStoreReader& read_secure_store);

// Every occurrence of "/api/v1/mcp", left to right without overlap, becomes "/api/v1/status".
std::string DeriveStatusUrl(std::string_view mcp_url);
