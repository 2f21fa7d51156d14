// The error reply for a failed request line: always one line of valid JSON with exactly the
// members "error", "id" and "jsonrpc", its id the one a plain tree parser finds under the
// bridge's rules, and the general JSON reader agreeing on which lines are JSON at all.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "error_reply.h"
#include "fuzz_support.h"
#include "json_text_reader.h"
#include "unicode_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // What the forward failed with: any text the bridge could make (it is always UTF-8).
  const std::string failure = DecodeUtf8Lossy(input.ConsumeRandomLengthString(64));
  const std::string line = input.ConsumeRemainingBytesAsString();
  const std::string shown = reference::Printable(line);

  const std::string expected_id = reference::RequestId(line);
  FUZZ_CHECK(ExtractRequestId(line) == expected_id, shown + " -> " + ExtractRequestId(line));

  // The general reader takes exactly the texts the reference takes, and never quotes them.
  const auto parsed = ParseJsonText(line);
  FUZZ_CHECK(parsed.ok() == reference::AcceptableJson(line).has_value(), shown);
  if (parsed.ok()) {
    FUZZ_CHECK(parsed.value().dump() == reference::AcceptableJson(line)->dump(), shown);
  } else {
    const std::string& error = parsed.error().Full();
    FUZZ_CHECK(error.rfind(" column ") != std::string::npos && error.find(" at line ") != std::string::npos,
               error);
  }

  const auto reply = MakeErrorReply(line, BridgeError(failure));
  FUZZ_CHECK(reply.ok(), shown);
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
