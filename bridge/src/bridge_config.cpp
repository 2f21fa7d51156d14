/*
 * Builds the bridge's configuration from environment variables and, on request, a secure store.
 * LoadBridgeConfig checks the endpoint before any token is read, so a bad URL ends the load
 * without touching the store. The token then comes from one source, with no fallback to the other.
 */
#include "bridge_config.h"

#include <optional>

#include "unicode_text.h"

namespace {

// A variable's value as UTF-8; unset and not-Unicode both give nothing.
std::optional<std::string> ReadUnicodeVariable(const Environment& env, std::u16string_view name) {
  const auto raw = env.Get(name);
  if (!raw) return std::nullopt;
  return Utf16ToUtf8(*raw);
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

Result<std::string> ReadTokenFromEnvironment(const Environment& env) {
  const auto raw = env.Get(u"VEMBRA_TOKEN");
  // Both failures below share this outer message, so Short() reads the same and only the chain
  // tells them apart.
  const BridgeError not_set("VEMBRA_TOKEN env var is not set");
  if (!raw) return BridgeError("environment variable not found").Wrap(not_set.Short());
  auto token = Utf16ToUtf8(*raw);
  if (!token) {
    // The value is a secret: only its length is told.
    return BridgeError("environment variable was not valid unicode: value of " +
                       std::to_string(raw->size()) + " UTF-16 code units not shown")
        .Wrap(not_set.Short());
  }
  return std::move(*token);
}

}  // namespace

std::string DeriveStatusUrl(std::string_view mcp_url) {
  std::string status;
  std::size_t from = 0;
  for (std::size_t at; (at = mcp_url.find(kMcpPathSuffix, from)) != std::string_view::npos;) {
    status.append(mcp_url.substr(from, at - from));
    status.append(kStatusPath);
    from = at + kMcpPathSuffix.size();
  }
  status.append(mcp_url.substr(from));
  return status;
}

Result<BridgeConfig> LoadBridgeConfig(const Environment& env,
                                      const SecureStoreReader& read_secure_store) {
  const std::string endpoint =
      ReadUnicodeVariable(env, u"VEMBRA_HTTP_URL").value_or(std::string(kDefaultMcpUrl));
  // Guarantees DeriveStatusUrl at least one match, so the status URL always differs from the
  // endpoint.
  if (!EndsWith(endpoint, kMcpPathSuffix)) {
    return BridgeError("VEMBRA_HTTP_URL must end with " + std::string(kMcpPathSuffix) +
                       " (got: " + endpoint + ")");
  }

  // The store is the token source only for exactly "1"; VEMBRA_TOKEN is then never read.
  const bool use_secure_store = ReadUnicodeVariable(env, u"VEMBRA_USE_KEYCHAIN") == "1";
  Result<std::string> token =
      use_secure_store ? read_secure_store(kSecureStoreTokenKey) : ReadTokenFromEnvironment(env);
  if (!token) {
    // An error from the environment reader already carries its outer message; the store's gets one
    // here.
    if (use_secure_store) return token.error().Wrap("failed to read token from OS secure store");
    return token.error();
  }

  return BridgeConfig{endpoint, DeriveStatusUrl(endpoint), std::move(token).value()};
}
