#include "store_plaintext.h"

#include <optional>

#include "json_text_reader.h"
#include "unicode_text.h"

namespace {

constexpr const char* kNotAnObject = "secure-store JSON is not an object";

// How a well-formed value that is not an object is described; the value itself is not
// shown, since the plaintext holds secrets.
std::string_view KindOf(const JsonItem& first) {
  if (first.kind == JsonItem::Kind::kBeginArray) return "sequence";
  switch (first.token.kind) {
    case JsonTokenKind::kString: return "string";
    case JsonTokenKind::kTrue:
    case JsonTokenKind::kFalse: return "boolean";
    case JsonTokenKind::kNull: return "null";
    default: return "number";
  }
}

BridgeError Refused(std::string_view plaintext, const JsonProblem& problem) {
  return BridgeError(DescribeJsonProblem(plaintext, problem)).Wrap(kNotAnObject);
}

}  // namespace

Result<std::string> TokenFromStorePlaintext(std::string_view plaintext, std::string_view key) {
  if (const auto problem = FindUtf8Problem(plaintext)) {
    return BridgeError(problem->Message()).Wrap("DPAPI plaintext is not valid UTF-8");
  }

  // Read in one pass, without a tree: only the members of the top-level object are looked at,
  // and only the value of the last member named `key` is ever decoded.
  JsonPullReader reader(plaintext);
  const JsonItem first = reader.Next();
  if (first.kind == JsonItem::Kind::kRefused) return Refused(plaintext, reader.refusal());
  std::optional<JsonItem> value;  // of the last member named `key`
  bool value_next = false;
  for (JsonItem item = first; item.kind != JsonItem::Kind::kEnd; item = reader.Next()) {
    if (item.kind == JsonItem::Kind::kRefused) return Refused(plaintext, reader.refusal());
    if (first.kind != JsonItem::Kind::kBeginObject) continue;  // only checked to the end
    const bool member_level = reader.depth() == 1;
    if (item.kind == JsonItem::Kind::kName && member_level) {
      value_next = JsonStringEquals(reader.TextOf(item.token), key);
    } else if (value_next && (member_level || reader.depth() == 2)) {
      value = item;  // a value, or the start of an array or object
      value_next = false;
    }
  }
  if (first.kind != JsonItem::Kind::kBeginObject) {
    const TextPosition at = PositionOf(plaintext, first.token.begin);
    return BridgeError("invalid type: " + std::string(KindOf(first)) + ", expected a map at line " +
                       std::to_string(at.line) + " column " + std::to_string(at.column))
        .Wrap(kNotAnObject);
  }

  const std::string name(key);
  if (!value) return BridgeError("key '" + name + "' not found in secure store");
  if (value->kind != JsonItem::Kind::kValue || value->token.kind != JsonTokenKind::kString) {
    return BridgeError("key '" + name + "' present but not a string");
  }
  return DecodeJsonString(reader.TextOf(value->token));
}
