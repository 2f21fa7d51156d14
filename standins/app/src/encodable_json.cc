/*
 * Converts recursively between JSON and the standard codec's values. Going in, numbers take the
 * narrowest integer type that holds them, as the codec tells 32-bit from 64-bit integers. Coming
 * back, the value is tested against one held type after another until one matches, with null as
 * the last resort.
 */
#include "encodable_json.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace standin {

flutter::EncodableValue JsonToEncodable(const nlohmann::json& json) {
  using flutter::EncodableValue;
  switch (json.type()) {
    case nlohmann::json::value_t::boolean:
      return EncodableValue(json.get<bool>());
    case nlohmann::json::value_t::number_integer: {
      const int64_t n = json.get<int64_t>();
      // 5 becomes a 32-bit value, while -3000000000 is below the 32-bit minimum and stays 64-bit.
      if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
        return EncodableValue(static_cast<int32_t>(n));
      return EncodableValue(n);
    }
    case nlohmann::json::value_t::number_unsigned: {
      const uint64_t n = json.get<uint64_t>();
      // The JSON parser stores non-negative integers as unsigned, so they need their own range
      // checks: 2147483647 still fits 32 bits, 2147483648 goes on to the 64-bit test.
      if (n <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        return EncodableValue(static_cast<int32_t>(n));
      if (n <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return EncodableValue(static_cast<int64_t>(n));
      // Above 9223372036854775807 no signed integer fits; the double keeps the magnitude but may
      // lose low digits.
      return EncodableValue(static_cast<double>(n));
    }
    case nlohmann::json::value_t::number_float:
      return EncodableValue(json.get<double>());
    case nlohmann::json::value_t::string:
      return EncodableValue(json.get<std::string>());
    case nlohmann::json::value_t::array: {
      flutter::EncodableList list;
      for (const auto& item : json) list.push_back(JsonToEncodable(item));
      return EncodableValue(std::move(list));
    }
    case nlohmann::json::value_t::object: {
      flutter::EncodableMap map;
      for (const auto& [key, item] : json.items())
        map[EncodableValue(key)] = JsonToEncodable(item);
      return EncodableValue(std::move(map));
    }
    default:
      return EncodableValue();
  }
}

namespace {

// Leaves the output untouched and returns false when the value holds another type, so calls can be
// chained until one matches.
template <typename T>
bool TypedListToJson(const flutter::EncodableValue& value, nlohmann::json& out) {
  const auto* list = std::get_if<std::vector<T>>(&value);
  if (!list) return false;
  out = nlohmann::json::array();
  for (const auto& item : *list) out.push_back(item);
  return true;
}

}  // namespace

nlohmann::json EncodableToJson(const flutter::EncodableValue& value) {
  if (const auto* b = std::get_if<bool>(&value)) return *b;
  if (const auto* i = std::get_if<int32_t>(&value)) return *i;
  if (const auto* l = std::get_if<int64_t>(&value)) return *l;
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* list = std::get_if<flutter::EncodableList>(&value)) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& item : *list) out.push_back(EncodableToJson(item));
    return out;
  }
  if (const auto* map = std::get_if<flutter::EncodableMap>(&value)) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, item] : *map) {
      const auto* text = std::get_if<std::string>(&key);
      // An integer key 7 becomes the member "7". A string key "7" in the same map would share that
      // member, and the later entry in map order replaces the earlier.
      out[text ? *text : EncodableToJson(key).dump()] = EncodableToJson(item);
    }
    return out;
  }
  nlohmann::json out;
  // An empty typed list matches too and gives an empty array, not null.
  if (TypedListToJson<uint8_t>(value, out) || TypedListToJson<int32_t>(value, out) ||
      TypedListToJson<int64_t>(value, out) || TypedListToJson<double>(value, out))
    return out;
  return nullptr;  // null, and anything the endpoint has no JSON form for
}

}  // namespace standin
