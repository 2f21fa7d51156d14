#pragma once
// Reads one JSON text under the rules every JSON reader of the bridge shares: one value,
// optionally surrounded by JSON white space; no byte-order mark; no raw NUL byte anywhere;
// nesting at most kMaxJsonNesting levels deep. A failure is a problem text of our own
// ("{problem} at line {line} column {column}") that never quotes the text itself, so no secret
// from the input can reach a log through it. Time is linear in the text's length.

#include <nlohmann/json.hpp>
#include <cstddef>
#include <string>
#include <string_view>

#include "bridge_error.h"

inline constexpr int kMaxJsonNesting = 127;

// The parser's events: values, object members and array elements in text order.
using JsonEvents = nlohmann::json_sax<nlohmann::json>;

struct JsonProblem {
  std::string problem;  // our own words, no input in them
  std::size_t offset;   // the byte where the text stops being acceptable
};

struct JsonReadResult {
  enum class End {
    kAccepted,  // the whole text is one acceptable value; every event went out
    kStopped,   // an event handler returned false before the end
    kRefused,   // the text is not acceptable; see `refusal`
  };
  End end;
  JsonProblem refusal;
};

// Feeds the events of `text` to `events`. An event handler may stop the reading by returning
// false; the text is then neither accepted nor refused.
JsonReadResult ReadJsonEvents(std::string_view text, JsonEvents& events);

// "{problem} at line {line} column {column}".
std::string DescribeJsonProblem(std::string_view text, const JsonProblem& problem);

// One JSON value; a repeated object member keeps its last value.
Result<nlohmann::json> ParseJsonText(std::string_view text);

// Line and column (both from 1, column counted in bytes) of the byte at `offset`; an offset
// at the end of the text is the position just after the last byte.
struct TextPosition {
  size_t line;
  size_t column;
};
TextPosition PositionOf(std::string_view text, size_t offset);
