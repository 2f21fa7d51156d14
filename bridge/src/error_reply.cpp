#include "error_reply.h"

#include <optional>

#include "json/json_text_reader.h"
#include "unicode_text.h"

namespace {

constexpr std::string_view kMessagePrefix = "vembra-mcp forward error: ";

// Where the value of the line's top-level "id" member stands, when the line is one acceptable
// JSON object that has one (a later "id" replaces an earlier one). A line whose value is not
// an object is given up at its first item.
std::optional<std::string_view> FindRequestId(std::string_view line) {
  JsonPullReader reader(line);
  std::optional<std::string_view> id;
  const JsonItem stop = ReadTopLevelMembers(reader, [&](const JsonMember& member) {
    if (JsonStringEquals(reader.TextOf(member.name), "id")) id = member.value_text;
  });
  if (stop.kind != JsonItem::Kind::kEnd) return std::nullopt;
  return id;
}

}  // namespace

CompactJson ExtractRequestId(std::string_view request_line) {
  return CompactJson(FindRequestId(request_line).value_or("null"));
}

Result<std::string> MakeErrorReply(std::string_view request_line, const BridgeError& failure) {
  const std::string_view message = failure.Short();
  // Every message the bridge makes is UTF-8; a JSON string could not carry anything else.
  if (const auto problem = FindUtf8Problem(message)) {
    return BridgeError("error message is not valid UTF-8: " + problem->Message());
  }
  const CompactJson id = ExtractRequestId(request_line);

  // Written once into a string of the exact size: members in byte order of their names.
  const std::string head =
      "{\"error\":{\"code\":" + std::to_string(kForwardErrorCode) + ",\"message\":\"";
  constexpr std::string_view kBeforeId = "\"},\"id\":";
  constexpr std::string_view kTail = ",\"jsonrpc\":\"2.0\"}";
  std::string reply;
  reply.reserve(head.size() + JsonStringContentSize(kMessagePrefix) +
                JsonStringContentSize(message) + kBeforeId.size() + id.size() + kTail.size());
  const auto append = [&](std::string_view part) { reply.append(part); };
  reply += head;
  WriteJsonStringContent(kMessagePrefix, append);
  WriteJsonStringContent(message, append);
  reply += kBeforeId;
  id.AppendTo(reply);
  reply += kTail;
  return reply;
}
