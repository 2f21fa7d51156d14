// The error reply for a failed request line: always one line of valid JSON with exactly the
// members "error", "id" and "jsonrpc", its id the one a plain tree parser finds under the
// bridge's rules, and the general JSON reader agreeing on which lines are JSON at all and, for
// the others, on what is wrong and where, without showing any of the line. Memory is counted
// through operator new: making the reply holds little beside the reply itself.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "error_reply.h"
#include "fuzz_support.h"
#include "json/compact_json_writer.h"
#include "support/allocation_meter.h"
#include "support/json_tree_reader.h"

namespace {

// The fixed part of what an error reply holds while it is made: its head, the id's plan, and
// the JSON library's writer of one double (a buffer of 512 bytes and its output, while it
// writes).
constexpr std::size_t kBookkeeping = 512 + 640;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // What the forward failed with: any text the bridge could make (it is always UTF-8).
  const std::string failure = reference::LossyUtf8(input.ConsumeRandomLengthString(64));
  const std::string line = input.ConsumeRemainingBytesAsString();
  const std::string shown = reference::Printable(line);

  const std::string expected_id = reference::RequestId(line);
  std::string id;
  ExtractRequestId(line).AppendTo(id);
  FUZZ_CHECK(id == expected_id, shown + " -> " + id);

  // The general reader takes exactly the texts the reference takes; for the others it names
  // the reference's problem, line and column, and never quotes the text.
  const auto parsed = ParseJsonText(line);
  FUZZ_CHECK(parsed.ok() == reference::AcceptableJson(line).has_value(), shown);
  const auto refusal = reference::JsonRefusal(line);
  FUZZ_CHECK(parsed.ok() == !refusal.has_value(), shown + " -> " + refusal.value_or("taken"));
  if (parsed.ok()) {
    FUZZ_CHECK(parsed.value().dump() == reference::AcceptableJson(line)->dump(), shown);
  } else {
    const std::string& error = parsed.error().Full();
    FUZZ_CHECK(error == *refusal, shown + " -> " + error + " instead of " + *refusal);
    for (std::size_t at = 0; at + 4 <= line.size(); ++at) {
      const std::string_view window = std::string_view(line).substr(at, 4);
      if (reference::MayStandInRefusal(window)) continue;
      FUZZ_CHECK(error.find(window) == std::string::npos, shown + " -> " + error);
    }
  }

  // Any acceptable text, written compact, is what the library writes for it, and its size is
  // known beforehand.
  if (parsed.ok()) {
    const CompactJson compact(line);
    std::string written;
    compact.AppendTo(written);
    FUZZ_CHECK(written == parsed.value().dump(), shown + " -> " + reference::Printable(written));
    FUZZ_CHECK(compact.size() == written.size(), shown + " -> " + std::to_string(compact.size()));
  }

  const BridgeError failed(failure);
  std::size_t held = 0;
  std::optional<Result<std::string>> made;
  {
    const PeakGrowth peak;
    made.emplace(MakeErrorReply(line, failed));
    held = peak.Bytes();
  }
  const auto& reply = *made;
  FUZZ_CHECK(reply.ok(), shown);
  // Beside the reply it writes, the error path holds nothing but a little bookkeeping, and,
  // for an id that holds objects to sort, at most the line's size.
  const std::size_t sorting = expected_id.find('{') == std::string::npos ? 0 : line.size();
  FUZZ_CHECK(held <= reply.value().size() + sorting + kBookkeeping,
             shown + " -> held " + std::to_string(held) + " bytes for a reply of " +
                 std::to_string(reply.value().size()));
  const std::string& text = reply.value();
  FUZZ_CHECK(text.find('\n') == std::string::npos, text);

  const auto parsed_reply = reference::ParseJson(text);
  FUZZ_CHECK(parsed_reply && parsed_reply->is_object() && parsed_reply->size() == 3, text);
  const nlohmann::json& json = *parsed_reply;
  FUZZ_CHECK(json.contains("error") && json.contains("id") && json.contains("jsonrpc"), text);
  FUZZ_CHECK(json["jsonrpc"] == "2.0", text);
  const nlohmann::json& error = json["error"];
  FUZZ_CHECK(error.is_object() && error.size() == 2, text);
  FUZZ_CHECK(error["code"].is_number_integer() && error["code"] == -32000, text);
  FUZZ_CHECK(error["message"] == "vembra-mcp forward error: " + failure, text);
  FUZZ_CHECK(json["id"].dump() == expected_id, text);
  // Compact, members in byte order, numbers and strings as the library writes them.
  FUZZ_CHECK(json.dump() == text, text);
  return 0;
}
