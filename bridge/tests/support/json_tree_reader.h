#pragma once
// The bridge's pull reader as the JSON library's event source, and the tree built from those
// events: how the tests and the fuzz targets look at everything the reader takes and refuses,
// and compare it with the library's own parser. The program itself never builds a tree.

#include <nlohmann/json.hpp>

#include <string_view>

#include "bridge_error.h"
#include "json/json_text_reader.h"

// The library's events: values, object members and array elements in text order.
using JsonEvents = nlohmann::json_sax<nlohmann::json>;

struct JsonReadResult {
  enum class End {
    kAccepted,  // the whole text is one acceptable value; every event went out
    kStopped,   // an event handler returned false before the end
    kRefused,   // the text is not acceptable; see `refusal`
  };
  End end;
  JsonProblem refusal;
};

// Feeds the events of `text`, as JsonPullReader reads it, to `events`. An event handler may
// stop the reading by returning false; the text is then neither accepted nor refused. A
// number's text is not passed to number_float.
JsonReadResult ReadJsonEvents(std::string_view text, JsonEvents& events);

// One JSON value under the reader's rules; a repeated object member keeps its last value. A
// refusal reads "{problem} at line {line} column {column}".
Result<nlohmann::json> ParseJsonText(std::string_view text);
