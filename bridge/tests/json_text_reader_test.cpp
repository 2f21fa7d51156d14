// The bridge's JSON text reader: nesting limit, refused extras, and where it reports a fault.

#include <gtest/gtest.h>

#include <string>

#include "json_text_reader.h"

namespace {

std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

struct ParseCase {
  const char* name;
  std::string text;
  std::string error;  // empty: parses, and `dump` is the compact form
  std::string dump = "";
};

const ParseCase kParseCases[] = {
    {"ArraysAtLimit", Repeat('[', 127) + Repeat(']', 127), "", Repeat('[', 127) + Repeat(']', 127)},
    {"ArraysBeyondLimit", Repeat('[', 128) + Repeat(']', 128),
     "recursion limit exceeded at line 1 column 128"},
    {"BracketsInStringsDoNotNest", "[\"" + Repeat('[', 200) + "\\\"{\"]", "",
     "[\"" + Repeat('[', 200) + "\\\"{\"]"},
    {"SyntaxErrorBeforeTooDeep", "[1 2," + Repeat('[', 200),
     "syntax error while parsing array - unexpected number literal; expected ']' at line 1 column 4"},
    {"TooDeepBeforeSyntaxError", "{\"a\":" + Repeat('[', 130) + "}",
     "recursion limit exceeded at line 1 column 132"},
    {"DuplicateMemberKeepsLast", R"({"a":1,"b":[true],"a":{"c":null}})", "",
     R"({"a":{"c":null},"b":[true]})"},
    {"WhitespaceAround", " \t\r\n{\"a\":1.5} \n", "", R"({"a":1.5})"},
    {"PositionOnLaterLine", "{\"a\":1,\r\n\"b\":tru}",
     "syntax error while parsing value - invalid literal at line 2 column 8"},
    {"EndOfInputPositionAfterLastByte", "{\"a\":\n[1,",
     "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 2 column 4"},
    {"ByteOrderMark", "\xEF\xBB\xBF{}", "byte-order mark before the value at line 1 column 1"},
    {"SecondValue", "{} {}",
     "syntax error while parsing value - unexpected '{'; expected end of input at line 1 column 4"},
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class JsonTextReaderTest : public testing::TestWithParam<ParseCase> {};

TEST_P(JsonTextReaderTest, ParsesOrReportsWhere) {
  const ParseCase& c = GetParam();
  const auto parsed = ParseJsonText(c.text);
  if (c.error.empty()) {
    ASSERT_TRUE(parsed.ok()) << parsed.error().Full();
    EXPECT_EQ(parsed.value().dump(), c.dump);
  } else {
    ASSERT_FALSE(parsed.ok()) << parsed.value().dump();
    EXPECT_EQ(parsed.error().Full(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonTextReaderTest, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

}  // namespace
