#pragma once
// The bridge's own JSON-RPC answer for a message that could not be forwarded.

#include <string>
#include <string_view>

#include "bridge_error.h"
#include "json/compact_json_writer.h"

inline constexpr int kForwardErrorCode = -32000;

// The "id" member of the request line, as compact JSON, when the line is one JSON object
// (nested at most 127 levels, nothing but white space around it); null otherwise. A repeated
// "id" keeps its last value. Time is linear in the line's length; no tree of the line is built,
// and the id is read where it stands in the line, which must outlive the result.
CompactJson ExtractRequestId(std::string_view request_line);

// {"error":{"code":-32000,"message":"vembra-mcp forward error: ..."},"id":...,"jsonrpc":"2.0"}
// as compact JSON with sorted members, without a line feed. It costs about the reply's own size
// in memory beside the line.
Result<std::string> MakeErrorReply(std::string_view request_line, const BridgeError& failure);
