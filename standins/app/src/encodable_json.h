#pragma once
// JSON <-> the standard codec's values, for the automation endpoint.

#include <nlohmann/json.hpp>

#include "flutter/encodable_value.h"

namespace standin {

// null, booleans, integers (32-bit when they fit, else 64-bit), doubles, strings, lists and
// objects (string keys). Integers beyond 64 bits become doubles.
flutter::EncodableValue JsonToEncodable(const nlohmann::json& json);

// The inverse; typed lists become JSON arrays of numbers, map keys that are not strings
// become their compact JSON text.
nlohmann::json EncodableToJson(const flutter::EncodableValue& value);

}  // namespace standin
