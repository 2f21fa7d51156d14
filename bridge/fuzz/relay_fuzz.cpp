// The relay loop with an HTTP client that answers as the fuzzer says: every non-empty line is
// forwarded exactly once and answered exactly once, in order, until the first fatal error.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "relay.h"
#include "support/fake_bridge_io.h"

namespace {

// Drives one whole run of the relay on fuzzed input, recording each request and the answer it got,
// then works out from the input and that record what the relay had to write and how it had to end.
// Answers are drawn from the same fuzz data while the relay runs, so the record must be complete
// before the expected output can be built. The last step compares that expectation with the
// flushed output, line by line.
const BridgeConfig kConfig{"http://127.0.0.1:9/api/v1/mcp", "http://127.0.0.1:9/api/v1/status", "tok"};
// Holds both sides of the success range, 199 and 200, 299 and 301, and 204, which the model treats
// apart from other successes.
constexpr int kStatuses[] = {200, 202, 204, 201, 299, 199, 301, 400, 401, 404, 500, 503};

// Pairs a forwarded body with the answer given to it, so the model later judges the very answer
// that the relay saw.
struct Exchange {
  std::string request_body;
  ScriptedAnswer answer;
};

// A line the relay must write: an answer's body as it came, or an error reply.
struct ExpectedLine {
  std::string body;  // the answer's body, or the request line of an error reply
  std::optional<std::string> failure;
};

// Draws one of three outcomes; two of the four values fall to the default, a status with a body.
// Once the fuzz data runs out, the draw gives 0, so further requests get a transport error.
ScriptedAnswer MakeAnswer(FuzzedDataProvider& input) {
  ScriptedAnswer answer;
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
      // The bridge's transport error texts are always UTF-8.
      answer.transport_error =
          "http://127.0.0.1:9/api/v1/mcp: " + reference::LossyUtf8(input.ConsumeRandomLengthString(24));
      break;
    case 1:
      answer.body_error = "connection reset";
      break;
    default:
      answer.status = kStatuses[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kStatuses) - 1)];
      answer.body = input.ConsumeRandomLengthString(48);
  }
  return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string stdin_text = input.ConsumeRandomLengthString(512);
  ChunkedSource source(stdin_text, input.ConsumeIntegralInRange<std::size_t>(1, 64));
  RecordingSink sink;
  std::vector<Exchange> exchanges;
  ScriptedHttpClient http([&](const HttpRequest& request) {
    FUZZ_CHECK(request.method == "POST" && request.url == kConfig.mcp_url, request.url);
    FUZZ_CHECK(request.bearer_token == kConfig.token && request.content_type == "application/json", "headers");
    // A request without a body is recorded as empty, which can't match the non-empty request line
    // it is compared with later.
    exchanges.push_back({std::string(request.body.value_or("")), MakeAnswer(input)});
    return exchanges.back().answer;
  });

  const Status relayed = RunRelay(kConfig, source, sink, http);

  // What the relay had to do, line by line.
  std::vector<ExpectedLine> expected_output;
  // Stays unset when the relay must return ok; once set, the model stops, and no later line may
  // have been forwarded.
  std::optional<std::string> fatal;
  std::size_t exchange = 0;
  for (const std::string& line : reference::SplitAfterLineFeeds(stdin_text)) {
    if (!reference::ReadUtf8(line).valid) {
      fatal = "stream did not contain valid UTF-8";
      break;
    }
    // Cuts the line end: "a\r\n" gives "a". For a line of line-end bytes alone the search gives
    // npos, and adding 1 wraps to 0, so the result is empty.
    const std::string request_line = line.substr(0, line.find_last_not_of("\r\n") + 1);
    if (line.find_first_not_of("\r\n") == std::string::npos) continue;
    FUZZ_CHECK(exchange < exchanges.size(), "line not forwarded: " + reference::Printable(request_line));
    const Exchange& done = exchanges[exchange++];
    FUZZ_CHECK(done.request_body == request_line, reference::Printable(done.request_body) +
                                                       " forwarded for " + reference::Printable(request_line));
    const ScriptedAnswer& answer = done.answer;
    std::string failure;
    if (answer.transport_error) {
      failure = "HTTP error: " + *answer.transport_error;
    } else if (answer.status == 204) {
      continue;
    } else if (answer.body_error) {
      failure = "reading response body";
    } else if (answer.status < 200 || answer.status > 299) {
      // A body that trims to nothing adds no suffix: a blank 500 gives "backend HTTP 500", one
      // with "x" gives "backend HTTP 500: x".
      const std::string text = reference::LossyTrimmed(answer.body);
      failure = "backend HTTP " + std::to_string(answer.status) + (text.empty() ? "" : ": " + text);
    } else if (answer.body.empty()) {
      // An empty answer is no line: a request still gets an error reply, anything else nothing.
      const auto value = reference::AcceptableJson(request_line);
      // Only the presence of "id" counts, so a request with a null id still gets a reply.
      if (!value || !value->is_object() || !value->contains("method") || !value->contains("id")) continue;
      failure = "backend HTTP " + std::to_string(answer.status) + " with an empty body";
    } else if (answer.body.find('\n') != std::string::npos) {
      fatal = "response body contains raw newline \xE2\x80\x94 violates MCP stdio spec";
      break;
    } else {
      expected_output.push_back({answer.body, std::nullopt});
      continue;
    }
    // Reached by the failure branches only; the request line is kept because the reply's id is
    // derived from it.
    expected_output.push_back({request_line, failure});
  }
  FUZZ_CHECK(exchange == exchanges.size(), "forwarded more lines than there were");
  FUZZ_CHECK(relayed.ok() == !fatal.has_value(), relayed.ok() ? "ok" : relayed.error().Full());
  if (fatal) FUZZ_CHECK(relayed.error().Full() == *fatal, relayed.error().Full());
  FUZZ_CHECK(sink.pending.empty(), "a line was left unflushed");

  const std::vector<std::string> written = reference::SplitAfterLineFeeds(sink.flushed);
  FUZZ_CHECK(written.size() == expected_output.size(),
             std::to_string(written.size()) + " lines written for " + std::to_string(expected_output.size()));
  for (std::size_t i = 0; i < written.size(); ++i) {
    const std::string& line = written[i];
    FUZZ_CHECK(line.ends_with('\n'), reference::Printable(line));
    const std::string body = line.substr(0, line.size() - 1);
    const ExpectedLine& expected = expected_output[i];
    if (!expected.failure) {
      FUZZ_CHECK(body == expected.body, reference::Printable(body));
      continue;
    }
    const auto parsed = reference::ParseJson(body);
    FUZZ_CHECK(parsed && parsed->is_object() && parsed->size() == 3, body);
    const nlohmann::json& reply = *parsed;
    FUZZ_CHECK(reply["error"]["message"] == "vembra-mcp forward error: " + *expected.failure, body);
    // Ids are compared as JSON text, so the number 1 and the string "1" differ.
    FUZZ_CHECK(reply["id"].dump() == reference::RequestId(expected.body), body);
  }
  return 0;
}
