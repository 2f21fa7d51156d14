#pragma once
// The relay loop: one line in, one forward, its answer out, strictly in turn.

#include "bridge_config.h"
#include "bridge_error.h"
#include "byte_stream.h"
#include "http_client.h"

inline constexpr std::string_view kInvalidUtf8InputMessage = "stream did not contain valid UTF-8";

// Runs until input ends (success) or reading input or writing output fails (fatal error).
Status RunRelay(const BridgeConfig& config, ByteSource& input, ByteSink& output, HttpClient& http);
