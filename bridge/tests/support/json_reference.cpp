/*
 * Parses with the JSON library into a tree and then applies the extra rules to the text and the
 * tree, reporting a refusal as an empty optional.
 */
#include "json_reference.h"

#include <algorithm>

namespace reference {

namespace {

// A scalar counts 0, [] counts 1 and {"a":[1]} counts 2.
int Depth(const nlohmann::json& value) {
  if (!value.is_structured()) return 0;
  int deepest = 0;
  for (const auto& child : value) deepest = std::max(deepest, Depth(child));
  return deepest + 1;
}

}  // namespace

std::optional<nlohmann::json> ParseJson(std::string_view text) {
  nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<nlohmann::json> AcceptableJson(std::string_view text) {
  // Checked on the raw text, because the library skips a byte-order mark and takes a NUL as the
  // end of input.
  if (text.find('\0') != std::string_view::npos || text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  auto value = ParseJson(text);
  if (!value || Depth(*value) > 127) return std::nullopt;
  return value;
}

std::string RequestId(std::string_view line) {
  const auto value = AcceptableJson(line);
  if (!value || !value->is_object() || !value->contains("id")) return "null";
  return (*value)["id"].dump();
}

}  // namespace reference
