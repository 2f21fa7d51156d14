// The bridge's own JSON-RPC error replies and the failure texts they carry.

#include "error_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent_api.h"
#include "http_client.h"
#include "message_output.h"
#include "support/json_reference.h"

namespace {

std::string Nested(int levels, std::string_view inner) {
  return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

std::string Repeated(std::string_view part, int times) {
  std::string text;
  text.reserve(part.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

// `pattern` with its "%d" replaced by 0, 1, 2, ...
std::string Numbered(std::string_view pattern, int times) {
  const size_t at = pattern.find("%d");
  std::string text;
  for (int i = 0; i < times; ++i) {
    text.append(pattern.substr(0, at)).append(std::to_string(i)).append(pattern.substr(at + 2));
  }
  return text;
}

// `levels` objects, each with the member "b" holding the next one and, after it, the member
// "a" (before it when `sorted`), around `inner`.
std::string DeepObjects(int levels, std::string_view inner, bool sorted = false) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += sorted ? R"({"a":0,"b":)" : R"({"b":)";
  text += inner;
  for (int i = 0; i < levels; ++i) text += sorted ? "}" : R"(,"a":0})";
  return text;
}

// The id that ExtractRequestId finds, as its compact text.
std::string IdOf(std::string_view line) {
  std::string text;
  ExtractRequestId(line).AppendTo(text);
  return text;
}

struct IdCase {
  const char* name;
  std::string line;
  std::string id;  // compact JSON of the expected id
};

// Keeps test names stable: gtest would otherwise print the bytes of the case.
void PrintTo(const IdCase& c, std::ostream* os) { *os << c.name; }

class ExtractRequestIdTest : public testing::TestWithParam<IdCase> {};

TEST_P(ExtractRequestIdTest, FindsTheIdOrNull) {
  EXPECT_EQ(IdOf(GetParam().line), GetParam().id);
}

// The id reader and the library's own parser (under the bridge's rules) take the same lines:
// the id is what the library's tree holds under "id", written as the library writes it, or
// null whenever the library refuses the line.
TEST_P(ExtractRequestIdTest, AgreesWithTheLibraryParser) {
  EXPECT_EQ(IdOf(GetParam().line), reference::RequestId(GetParam().line));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ExtractRequestIdTest,
    testing::Values(
        IdCase{"Integer", R"({"jsonrpc":"2.0","id":7,"method":"x"})", "7"},
        IdCase{"String", R"({"id":"abc"})", R"("abc")"},
        IdCase{"Null", R"({"id":null})", "null"},
        IdCase{"Notification", R"({"jsonrpc":"2.0","method":"notify"})", "null"},
        IdCase{"NotJson", "hello there", "null"},
        IdCase{"Batch", R"([{"id":1}])", "null"},
        IdCase{"TrailingText", R"({"id":1} x)", "null"},
        IdCase{"SecondValue", R"({"id":1}{"id":2})", "null"},
        IdCase{"SurroundingWhitespace", " \t{\"id\":3}\r ", "3"},
        IdCase{"LastDuplicateWins", R"({"id":1,"id":2})", "2"},
        IdCase{"ObjectIdSorted", R"({"id":{"b":1,"a":2}})", R"({"a":2,"b":1})"},
        IdCase{"FractionShortest", R"({"id":1.50})", "1.5"},
        IdCase{"WholeFloatKeepsPoint", R"({"id":1.0})", "1.0"},
        IdCase{"BeyondUnsigned64IsDouble", R"({"id":18446744073709551616})", "1.8446744073709552e+19"},
        IdCase{"MaxUnsigned64Exact", R"({"id":18446744073709551615})", "18446744073709551615"},
        IdCase{"MinSigned64Exact", R"({"id":-9223372036854775808})", "-9223372036854775808"},
        IdCase{"IdNameCaseSensitive", R"({"ID":1})", "null"},
        // Member names are compared decoded: an escaped "id" is the id, and replaces an earlier one.
        IdCase{"EscapedIdName", R"({"id":1,"method":"m","\u0069d":5})", "5"},
        IdCase{"EscapedNameOnlyLooksLikeId", R"({"i\u0064x":5,"\u0069":6})", "null"},
        IdCase{"NestedArrayIdAtLimit", R"({"id":)" + Nested(126, "1") + "}", Nested(126, "1")},
        IdCase{"NestedArrayIdPastLimit", R"({"id":)" + Nested(127, "1") + "}", "null"},
        IdCase{"ByteOrderMark", "\xEF\xBB\xBF{\"id\":1}", "null"},
        IdCase{"NestedObjectDuplicateKeepsLast", R"({"id":{"a":1,"b":[{"c":2,"c":3}],"a":{"z":0}}})",
               R"({"a":{"z":0},"b":[{"c":3}]})"},
        IdCase{"NamesSortedByBytes", R"({"id":{"\u00e9":1,"b":2,"B":3,"":4,"a\u0000":5,"a":6}})",
               "{\"\":4,\"B\":3,\"a\":6,\"a\\u0000\":5,\"b\":2,\"\xC3\xA9\":1}"},
        IdCase{"EscapesRewritten", R"({"id":"\/\u0041\ud83d\ude00\u001F\u007f"})",
               "\"/A\xF0\x9F\x98\x80\\u001f\x7f\""},
        IdCase{"ExponentIsDouble", R"({"id":[1e2,-0.0,1E-7,-0,2.5e+3]})", "[100.0,-0.0,1e-07,0,2500.0]"},
        IdCase{"IdInsideParamsIgnored", R"({"params":{"id":5},"method":"m"})", "null"},
        IdCase{"IdAfterLargeMembers", R"({"params":[{},{"a":[]}],"id":"x"})", R"("x")"},
        IdCase{"LaterIdReplacesObject", R"({"id":{"big":[1,2,3]},"id":false})", "false"},
        IdCase{"LoneScalar", "7", "null"},
        IdCase{"LoneString", R"("id")", "null"},
        IdCase{"UnclosedAfterId", R"({"id":1,)", "null"},
        IdCase{"NumberOutOfRange", R"({"id":1,"x":1e400})", "null"},
        IdCase{"NulAfterObject", std::string("{\"id\":1}\0{\"id\":2}", 17), "null"},
        IdCase{"NulAtEnd", std::string("{\"id\":1}\0", 9), "null"},
        IdCase{"NulBetweenTokens", std::string("{\"id\":\0 1}", 10), "null"},
        IdCase{"NulInsideString", std::string("{\"id\":\"a\0b\"}", 12), "null"},
        IdCase{"NulBeforeTooDeep", std::string("{\"id\":1}\0", 9) + Nested(200, ""), "null"},
        // Names are ordered by their decoded bytes, not as they are written.
        IdCase{"NamesComparedDecoded", R"({"id":{"\u0061c":3,"a\"b":1,"a#":2}})", R"({"a\"b":1,"a#":2,"ac":3})"},
        IdCase{"UnsortedAtEveryLevel",
               R"({"id":{"c":{"z":[{"y":1,"x":2}],"a":0},"b":[{"d":1,"c":2}],"a":{"f":{"h":0,"g":1},"e":2}}})",
               R"({"a":{"e":2,"f":{"g":1,"h":0}},"b":[{"c":2,"d":1}],"c":{"a":0,"z":[{"x":2,"y":1}]}})"},
        IdCase{"DroppedMemberHoldsUnsortedObject", R"({"id":{"a":{"z":1,"y":2},"b":0,"a":{"q":1,"p":2}}})",
               R"({"a":{"p":2,"q":1},"b":0})"},
        IdCase{"UnsortedObjectsToTheLimit", R"({"id":)" + DeepObjects(126, "\"x\"") + "}",
               DeepObjects(126, "\"x\"", /*sorted=*/true)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExtractRequestIdTest, VeryDeepNestingIsRefusedEarly) {
  EXPECT_EQ(IdOf(std::string(4'000'000, '[')), "null");
  EXPECT_EQ(IdOf("{\"id\":1,\"p\":" + std::string(4'000'000, '[')), "null");
}

// Lines of a few MiB whose members are many small objects and arrays: the id is found in a
// single pass over the line (a reader that looks again at an array's elements after each one
// would take a quarter of an hour here).
TEST(ExtractRequestIdTest, WideLinesOfManySmallValues) {
  const std::string objects = R"({"jsonrpc":"2.0","params":[)" + Repeated("{},", 800'000) +
                              R"({}],"id":"wide"})";
  EXPECT_EQ(IdOf(objects), R"("wide")");

  const std::string members = R"({"id":1,"params":{)" + Numbered(R"("k%d":[{"a":[]}],)", 120'000) +
                              R"("last":0}})";
  EXPECT_EQ(IdOf(members), "1");

  // The id itself wide: its text is written as it is read.
  const std::string wide_id = R"({"id":[)" + Repeated(R"({"b":1,"a":[0]},)", 150'000) + "0]}";
  EXPECT_EQ(IdOf(wide_id), "[" + Repeated(R"({"a":[0],"b":1},)", 150'000) + "0]");
}

struct ReplyCase {
  const char* name;
  std::string line;
  BridgeError failure;
  std::string reply;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class MakeErrorReplyTest : public testing::TestWithParam<ReplyCase> {};

TEST_P(MakeErrorReplyTest, IsByteExact) {
  const auto reply = MakeErrorReply(GetParam().line, GetParam().failure);
  ASSERT_TRUE(reply.ok()) << reply.error().Full();
  EXPECT_EQ(reply.value(), GetParam().reply);
  EXPECT_EQ(reply.value().find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, MakeErrorReplyTest,
    testing::Values(
        ReplyCase{"Backend404", R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})",
                  BridgeError("backend HTTP 404"),
                  R"({"error":{"code":-32000,"message":"vembra-mcp forward error: backend HTTP 404"},"id":7,"jsonrpc":"2.0"})"},
        ReplyCase{"OnlyShortRenderingReachesAgent", R"({"id":"abc"})",
                  BridgeError("connection reset").Wrap("reading response body"),
                  R"({"error":{"code":-32000,"message":"vembra-mcp forward error: reading response body"},"id":"abc","jsonrpc":"2.0"})"},
        ReplyCase{"NotificationGetsNullId", R"({"method":"n"})", BridgeError("backend HTTP 500: boom"),
                  R"({"error":{"code":-32000,"message":"vembra-mcp forward error: backend HTTP 500: boom"},"id":null,"jsonrpc":"2.0"})"},
        ReplyCase{"ControlCharactersEscaped", R"({"id":{"z":"\u0001\u007f","a":"/"}})",
                  BridgeError("backend HTTP 500: \"q\"\n\t\\ \b\f\r\x1f \xC3\xA9"),
                  "{\"error\":{\"code\":-32000,\"message\":\"vembra-mcp forward error: backend HTTP 500: "
                  "\\\"q\\\"\\n\\t\\\\ \\b\\f\\r\\u001f \xC3\xA9\"},\"id\":{\"a\":\"/\",\"z\":\"\\u0001\x7f\"},"
                  "\"jsonrpc\":\"2.0\"}"},
        ReplyCase{"FloatId", R"({"id":1.50})", BridgeError("x"),
                  R"({"error":{"code":-32000,"message":"vembra-mcp forward error: x"},"id":1.5,"jsonrpc":"2.0"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BridgeErrorTest, ShortIsOutermostFullJoinsTheChain) {
  const BridgeError error =
      BridgeError("environment variable not found").Wrap("VEMBRA_TOKEN env var is not set");
  EXPECT_EQ(error.Short(), "VEMBRA_TOKEN env var is not set");
  EXPECT_EQ(error.Full(), "VEMBRA_TOKEN env var is not set: environment variable not found");
  EXPECT_EQ(BridgeError("alone").Full(), "alone");
}

TEST(FailureTextTest, BackendStatusIsDecodedLossilyAndTrimmed) {
  const std::vector<std::tuple<int, std::string, std::string>> cases = {
      {500, "  boom\n", "backend HTTP 500: boom"},
      {404, "", "backend HTTP 404"},
      {404, " \t\r\n\xE3\x80\x80\xC2\xA0", "backend HTTP 404"},  // U+3000 and U+00A0 are white space
      {401, "bad \xFF token\xE2\x82", "backend HTTP 401: bad \xEF\xBF\xBD token\xEF\xBF\xBD"},
      {302, " a  b ", "backend HTTP 302: a  b"},
  };
  for (const auto& [status, body, text] : cases) {
    EXPECT_EQ(BackendStatusMessage(status, body), text) << status << " " << body;
  }
}

TEST(FailureTextTest, TransportErrorJoinsThePartsItHas) {
  EXPECT_EQ((TransportError{"http://h/api/v1/mcp", TransportErrorKind::kConnectionFailed,
                            "error trying to connect", "Connection refused (os error 12029)"})
                .Text(),
            "http://h/api/v1/mcp: Connection Failed: error trying to connect: Connection refused (os error 12029)");
  EXPECT_EQ((TransportError{std::nullopt, TransportErrorKind::kBadUrl, std::nullopt, std::nullopt}).Text(),
            "Bad URL");
  EXPECT_EQ((TransportError{"u", TransportErrorKind::kTooManyRedirects, std::nullopt, "x"}).Text(),
            "u: Too Many Redirects: x");
}

}  // namespace
