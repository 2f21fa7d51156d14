#pragma once
// Everything the bridge writes: message lines on standard output, the fatal line on standard error.

#include <string_view>

#include "bridge_error.h"
#include "byte_stream.h"

inline constexpr std::string_view kRawNewlineMessage =
    "response body contains raw newline \xE2\x80\x94 violates MCP stdio spec";

// The bytes, one line feed, then a flush; a body holding a line feed is refused whole.
Status WriteMessageLine(ByteSink& out, std::string_view bytes);

// "vembra-mcp: " and the full chain on standard error, then exit status 1.
[[noreturn]] void ReportFatalError(const BridgeError& error);
