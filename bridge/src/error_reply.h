#pragma once
// The bridge's own JSON-RPC answer for a message that could not be forwarded.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge_error.h"

inline constexpr int kForwardErrorCode = -32000;

// The "id" member of the request line when it is one JSON object (nested at most 127 levels,
// nothing but white space after it); null otherwise. A repeated "id" keeps its last value.
nlohmann::json ExtractRequestId(std::string_view request_line);

// {"error":{"code":-32000,"message":"vembra-mcp forward error: ..."},"id":...,"jsonrpc":"2.0"}
// as compact JSON with sorted members, without a line feed.
Result<std::string> MakeErrorReply(std::string_view request_line, const BridgeError& failure);
