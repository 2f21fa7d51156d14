#pragma once
// Parses one JSON text into a value, refusing what the bridge refuses everywhere: a
// byte-order mark, trailing text and nesting deeper than kMaxJsonNesting. A failure is a
// message "{problem} at line {line} column {column}" that never quotes the text itself, so
// no secret from the input can reach a log through it.

#include <nlohmann/json.hpp>
#include <string_view>

#include "bridge_error.h"

inline constexpr int kMaxJsonNesting = 127;

// One JSON value, optionally surrounded by JSON whitespace; a repeated object member keeps
// its last value.
Result<nlohmann::json> ParseJsonText(std::string_view text);

// Line and column (both from 1, column counted in bytes) of the byte at `offset`; an offset
// at the end of the text is the position just after the last byte.
struct TextPosition {
  size_t line;
  size_t column;
};
TextPosition PositionOf(std::string_view text, size_t offset);
