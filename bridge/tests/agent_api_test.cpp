// Forwarding one line: what each answer of the agent API becomes, and which lines count as
// JSON-RPC requests when an answer comes back empty.

#include "agent_api.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "jsonrpc_request.h"
#include "relay.h"
#include "support/allocation_meter.h"
#include "support/fake_bridge_io.h"

namespace {

const BridgeConfig kConfig{"http://127.0.0.1:9/api/v1/mcp", "http://127.0.0.1:9/api/v1/status", "tok"};

struct ShapeCase {
  const char* name;
  std::string line;
  bool request;
};

// One table, one process: each case costs a program start under Wine otherwise.
TEST(IsJsonRpcRequestTest, NeedsMethodAndIdAtTheTopOfOneObject) {
  const ShapeCase cases[] = {
      {"Request", R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", true},
      {"IdFirstOrLast", R"({"method":"m","params":{},"id":"x"})", true},
      {"AnyIdValue", R"({"id":{"a":[1]},"method":7})", true},
      {"NullIdStillHasAnId", R"({"id":null,"method":"m"})", true},
      {"EscapedNames", R"({"\u006dethod":"m","\u0069d":2})", true},
      {"EscapedNamesOnlyLookAlike", R"({"\u006dethods":"m","i\u0064x":2,"method":"m"})", false},
      {"WhiteSpaceAround", " \t{\"id\":1,\"method\":\"m\"}\r ", true},
      {"DeepParamsAtLimit",
       R"({"id":1,"method":"m","p":)" + std::string(126, '[') + std::string(126, ']') + "}", true},
      {"Notification", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", false},
      {"Response", R"({"jsonrpc":"2.0","id":1,"result":{}})", false},
      {"ErrorResponse", R"({"jsonrpc":"2.0","id":1,"error":{"code":1,"message":"m"}})", false},
      {"MembersOnlyDeeper", R"({"params":{"id":1,"method":"m"}})", false},
      {"IdDeeperMethodAtTop", R"({"method":"m","params":{"id":1}})", false},
      {"NamesAreCaseSensitive", R"({"Method":"m","ID":1})", false},
      {"Batch", R"([{"id":1,"method":"m"}])", false},
      {"LoneString", R"("method")", false},
      {"NotJson", "id method", false},
      {"TrailingText", R"({"id":1,"method":"m"} x)", false},
      {"SecondObject", R"({"id":1,"method":"m"}{})", false},
      {"Unclosed", R"({"id":1,"method":"m")", false},
      {"ByteOrderMark", "\xEF\xBB\xBF{\"id\":1,\"method\":\"m\"}", false},
      {"NulAfterObject", std::string("{\"id\":1,\"method\":\"m\"}\0", 23), false},
      {"NulInsideString", std::string("{\"id\":1,\"method\":\"m\0\"}", 23), false},
      {"TooDeep",
       R"({"id":1,"method":"m","p":)" + std::string(127, '[') + std::string(127, ']') + "}", false},
  };
  for (const ShapeCase& c : cases) EXPECT_EQ(IsJsonRpcRequest(c.line), c.request) << c.name;
}

// What the agent API answers, and what the forward must give for it.
struct AnswerCase {
  const char* name;
  int status;
  std::string body;
  std::string line;
  ForwardOutcome outcome;
};

constexpr const char* kRequest = R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})";
constexpr const char* kNotification = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

TEST(ForwardMessageTest, GivesTheOutcomeOfTheAnswer) {
  const AnswerCase cases[] = {
      {"BodyIsTheReply", 200, R"({"id":3})", kRequest, Reply{R"({"id":3})"}},
      {"BlankBodyIsStillAReply", 202, " ", kNotification, Reply{" "}},
      {"NoContentNeverAnswers", 204, "", kRequest, NoReply{}},
      {"EmptyAcceptedToNotification", 202, "", kNotification, NoReply{}},
      {"EmptyOkToResponse", 200, "", R"({"jsonrpc":"2.0","id":9,"result":{}})", NoReply{}},
      {"EmptyToBatch", 200, "", R"([{"id":1,"method":"m"}])", NoReply{}},
      {"EmptyToNonJson", 201, "", "hello", NoReply{}},
      {"EmptyAcceptedToRequest", 202, "", kRequest,
       Failed{BridgeError("backend HTTP 202 with an empty body")}},
      {"EmptyOkToRequest", 200, "", kRequest,
       Failed{BridgeError("backend HTTP 200 with an empty body")}},
      {"EmptyToRequestAtEndOfRange", 299, "", kRequest,
       Failed{BridgeError("backend HTTP 299 with an empty body")}},
      {"EmptyErrorStatusKeepsItsText", 500, "", kRequest, Failed{BridgeError("backend HTTP 500")}},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    int sent = 0;
    ScriptedHttpClient http([&](const HttpRequest& request) {
      ++sent;
      EXPECT_EQ(request.body, c.line);
      return ScriptedAnswer{std::nullopt, c.status, c.body, std::nullopt};
    });
    const ForwardOutcome outcome = ForwardMessage(kConfig, http, c.line);
    EXPECT_EQ(sent, 1);
    ASSERT_EQ(outcome.index(), c.outcome.index());
    if (const auto* reply = std::get_if<Reply>(&outcome)) {
      EXPECT_EQ(reply->body, std::get<Reply>(c.outcome).body);
    }
    if (const auto* failed = std::get_if<Failed>(&outcome)) {
      EXPECT_EQ(failed->error.Full(), std::get<Failed>(c.outcome).error.Full());
    }
  }
}

// Through the whole loop: under empty 2xx answers the agent reads only error replies for its
// requests, each with the request's id, and never an empty line. A line that is empty once its
// line end is cut is not posted at all; one of spaces is.
TEST(EmptyAnswerRelayTest, RequestsGetErrorRepliesAndNothingElseIsWritten) {
  ChunkedSource input(std::string(kNotification) + "\n" +
                          "\n" +
                          R"({"id":"a","method":"ping"})" + "\r\n" +
                          "\r\r\n" +
                          R"({"jsonrpc":"2.0","id":4,"result":{}})" + "\n" +
                          "not json\n" +
                          "  \n" +
                          R"({"method":"m","id":{"b":1,"a":2}})" + "\n" +
                          "\r",
                      7);
  RecordingSink output;
  std::vector<std::string> posted;
  ScriptedHttpClient http([&](const HttpRequest& request) {
    posted.emplace_back(request.body.value_or(""));
    return ScriptedAnswer{std::nullopt, 202, "", std::nullopt};
  });
  ASSERT_TRUE(RunRelay(kConfig, input, output, http).ok());
  EXPECT_EQ(posted, (std::vector<std::string>{kNotification, R"({"id":"a","method":"ping"})",
                                              R"({"jsonrpc":"2.0","id":4,"result":{}})", "not json", "  ",
                                              R"({"method":"m","id":{"b":1,"a":2}})"}));
  EXPECT_EQ(output.flushed,
            R"({"error":{"code":-32000,"message":"vembra-mcp forward error: backend HTTP 202 with an empty body"},"id":"a","jsonrpc":"2.0"})"
            "\n"
            R"({"error":{"code":-32000,"message":"vembra-mcp forward error: backend HTTP 202 with an empty body"},"id":{"a":2,"b":1},"jsonrpc":"2.0"})"
            "\n");
}

// A line is looked at only when its answer is empty: relaying a long request whose answer has
// a body holds nothing of the size of the line (reading it would hold its long string).
TEST(EmptyAnswerRelayTest, LineIsNotExaminedWhenTheAnswerHasABody) {
  const std::string line = R"({"id":1,"method":"m","params":")" + std::string(4 << 20, 'p') + "\"}";
  ScriptedHttpClient http([](const HttpRequest&) { return ScriptedAnswer{std::nullopt, 200, "{}", std::nullopt}; });
  const PeakGrowth growth;
  const ForwardOutcome outcome = ForwardMessage(kConfig, http, line);
  EXPECT_TRUE(std::holds_alternative<Reply>(outcome));
  EXPECT_LT(growth.Bytes(), 64u << 10) << "the line was read although the answer had a body";
}

}  // namespace
