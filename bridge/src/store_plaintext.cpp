#include "store_plaintext.h"

#include <optional>

#include "json/json_text_reader.h"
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

// A value that is not an object, whose first item `first` was read: the rest is still read to
// its end, so that a text that is no JSON at all is refused as such.
BridgeError NotAnObject(std::string_view plaintext, JsonPullReader& reader, const JsonItem& first) {
  for (JsonItem item = reader.Next(); item.kind != JsonItem::Kind::kEnd; item = reader.Next()) {
    if (item.kind == JsonItem::Kind::kRefused) return Refused(plaintext, reader.refusal());
  }
  const TextPosition at = PositionOf(plaintext, first.token.begin);
  return BridgeError("invalid type: " + std::string(KindOf(first)) + ", expected a map at line " +
                     std::to_string(at.line) + " column " + std::to_string(at.column))
      .Wrap(kNotAnObject);
}

}  // namespace

Result<std::string> TokenFromStorePlaintext(std::string_view plaintext, std::string_view key) {
  if (const auto problem = FindUtf8Problem(plaintext)) {
    return BridgeError(problem->Message()).Wrap("DPAPI plaintext is not valid UTF-8");
  }

  // Read in one pass, without a tree: only the members of the top-level object are looked at,
  // and only the value of the last member named `key` is ever decoded.
  JsonPullReader reader(plaintext);
  std::optional<JsonItem> value;  // the first item of the last member named `key`
  const JsonItem stop = ReadTopLevelMembers(reader, [&](const JsonMember& member) {
    if (JsonStringEquals(reader.TextOf(member.name), key)) value = member.value;
  });
  if (stop.kind == JsonItem::Kind::kRefused) return Refused(plaintext, reader.refusal());
  if (stop.kind != JsonItem::Kind::kEnd) return NotAnObject(plaintext, reader, stop);

  const std::string name(key);
  if (!value) return BridgeError("key '" + name + "' not found in secure store");
  if (value->kind != JsonItem::Kind::kValue || value->token.kind != JsonTokenKind::kString) {
    return BridgeError("key '" + name + "' present but not a string");
  }
  return DecodeJsonString(reader.TextOf(value->token));
}
