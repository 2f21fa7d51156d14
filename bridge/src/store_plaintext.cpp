#include "store_plaintext.h"

#include <nlohmann/json.hpp>

#include "json_text_reader.h"
#include "unicode_text.h"

namespace {

// How a well-formed value that is not an object is described; the value itself is not
// shown, since the plaintext holds secrets.
std::string KindOf(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::string: return "string";
    case nlohmann::json::value_t::boolean: return "boolean";
    case nlohmann::json::value_t::null: return "null";
    default: return "number";
  }
}

size_t FirstNonWhitespace(std::string_view text) {
  const size_t at = text.find_first_not_of(" \t\r\n");
  return at == std::string_view::npos ? text.size() : at;
}

}  // namespace

Result<std::string> TokenFromStorePlaintext(std::string_view plaintext, std::string_view key) {
  if (const auto problem = FindUtf8Problem(plaintext)) {
    return BridgeError(problem->Message()).Wrap("DPAPI plaintext is not valid UTF-8");
  }

  auto parsed = ParseJsonText(plaintext);
  if (!parsed) return parsed.error().Wrap("secure-store JSON is not an object");
  const nlohmann::json& store = parsed.value();
  if (!store.is_object()) {
    const TextPosition at = PositionOf(plaintext, FirstNonWhitespace(plaintext));
    return BridgeError("invalid type: " + KindOf(store) + ", expected a map at line " +
                       std::to_string(at.line) + " column " + std::to_string(at.column))
        .Wrap("secure-store JSON is not an object");
  }

  const std::string name(key);
  const auto member = store.find(name);
  if (member == store.end()) {
    return BridgeError("key '" + name + "' not found in secure store");
  }
  if (!member->is_string()) {
    return BridgeError("key '" + name + "' present but not a string");
  }
  return member->get<std::string>();
}
