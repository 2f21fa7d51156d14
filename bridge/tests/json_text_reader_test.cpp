// The bridge's JSON text reader: nesting limit, refused extras, where it reports a fault, and
// error texts of our own that never quote the text.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json_tree_reader.h"

namespace {

std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

// "... at line {n} column {n}"
bool EndsWithPosition(const std::string& text) {
  const size_t line = text.rfind(" at line ");
  const size_t column = text.rfind(" column ");
  if (line == std::string::npos || column == std::string::npos || column < line) return false;
  const auto digits = [](std::string_view part) {
    return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  const std::string_view view(text);
  return digits(view.substr(line + 9, column - line - 9)) && digits(view.substr(column + 8));
}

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
    // A raw NUL byte is never JSON, wherever it stands; the library alone would take it for
    // the end of the text and ignore the rest.
    {"NulAfterValue", std::string("{\"a\":1}\0junk", 12), "unexpected NUL byte at line 1 column 8"},
    {"NulAtEnd", std::string("[1]\0", 4), "unexpected NUL byte at line 1 column 4"},
    {"NulInsideString", std::string("[\"a\0\"]", 6), "unexpected NUL byte at line 1 column 4"},
    {"NulBeforeTooDeep", std::string("{}\0", 3) + Repeat('[', 200), "unexpected NUL byte at line 1 column 3"},
    {"NulAfterSyntaxError", std::string("[1 2]\0", 6),
     "syntax error while parsing array - unexpected number literal; expected ']' at line 1 column 4"},
    {"OnlyNul", std::string("\0", 1), "unexpected NUL byte at line 1 column 1"},
    // Our own words, without the text: the library's would quote the number or the character.
    {"NumberOutOfRange", "[1,\n-1e400]", "number out of range at line 2 column 6"},
    {"ControlCharacterInString", "[\"ab\x01\"]",
     "syntax error while parsing value - invalid string: control character must be escaped at line 1 column 5"},
    {"LoneHighSurrogate", R"(["\ud83d"])",
     "syntax error while parsing value - invalid string: unpaired surrogate escape at line 1 column 9"},
    {"HugeIntegerIsDouble", "[123456789012345678901234567890]", "", "[1.2345678901234568e+29]"},
    // Numbers are read from the text itself, correctly rounded whatever their length; one
    // below the smallest double is a zero that keeps its sign.
    {"UnderflowIsSignedZero", "[1e-400,-1e-400]", "", "[0.0,-0.0]"},
    {"LongMantissaReadExactly", "[1" + Repeat('0', 400) + "e-400,0." + Repeat('0', 400) + "1e401]", "",
     "[1.0,1.0]"},
    // Where each kind of fault is reported: at the byte that makes it one.
    {"PartialByteOrderMark", "\xEF\xBB{}", "syntax error while parsing value - invalid literal at line 1 column 3"},
    {"HighSurrogateBeforeOtherEscape", R"(["\ud800\u0041"])",
     "syntax error while parsing value - invalid string: unpaired surrogate escape at line 1 column 14"},
    {"LoneLowSurrogate", R"(["\udc00"])",
     "syntax error while parsing value - invalid string: unpaired surrogate escape at line 1 column 8"},
    {"IllFormedUtf8", "[\"\xE0\x80\"]",
     "syntax error while parsing value - invalid string: ill-formed UTF-8 byte at line 1 column 4"},
    {"NameNotAString", "{1:2}",
     "syntax error while parsing object key - unexpected number literal; expected string literal at line 1 column 2"},
    {"MissingColon", R"({"a" "b"})",
     "syntax error while parsing object separator - unexpected string literal; expected ':' at line 1 column 8"},
    {"CommaBeforeClosingBrace", R"({"a":1,})",
     "syntax error while parsing object key - unexpected '}'; expected string literal at line 1 column 8"},
    {"InvalidAfterMember", R"({"a":1 x})",
     "syntax error while parsing object - invalid literal; expected '}' at line 1 column 8"},
    {"LeadingZero", "[01]", "syntax error while parsing array - unexpected number literal; expected ']' at line 1 column 3"},
    // Strings: each class of ill-formed UTF-8 is refused at the byte where it goes wrong, and
    // every well-formed sequence at the edges of the ranges is taken as it is.
    {"OverlongTwoBytes", "[\"\xC1\xBF\"]",
     "syntax error while parsing value - invalid string: ill-formed UTF-8 byte at line 1 column 3"},
    {"OverlongThreeBytes", "[\"\xE0\x9F\xBF\"]",
     "syntax error while parsing value - invalid string: ill-formed UTF-8 byte at line 1 column 4"},
    {"OverlongFourBytes", "[\"\xF0\x8F\xBF\xBF\"]",
     "syntax error while parsing value - invalid string: ill-formed UTF-8 byte at line 1 column 4"},
    {"EncodedSurrogate", "[\"\xED\xA0\x80\"]",
     "syntax error while parsing value - invalid string: ill-formed UTF-8 byte at line 1 column 4"},
    {"BeyondU10FFFF", "[\"\xF4\x90\x80\x80\"]",
     "syntax error while parsing value - invalid string: ill-formed UTF-8 byte at line 1 column 4"},
    {"LeadByteBeyondF4", "[\"\xF5\x80\x80\x80\"]",
     "syntax error while parsing value - invalid string: ill-formed UTF-8 byte at line 1 column 3"},
    {"LoneContinuationByte", "[\"a\x80\"]",
     "syntax error while parsing value - invalid string: ill-formed UTF-8 byte at line 1 column 4"},
    {"SequenceCutShortByTheQuote", "[\"\xF0\x9F\x98\"]",
     "syntax error while parsing value - invalid string: ill-formed UTF-8 byte at line 1 column 6"},
    {"WellFormedUtf8AtEveryEdge",
     "[\"\xC2\x80\xDF\xBF\xE0\xA0\x80\xE1\x80\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF3\xBF\xBF\xBF\xF4\x8F\xBF\xBF\"]",
     "",
     "[\"\xC2\x80\xDF\xBF\xE0\xA0\x80\xE1\x80\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF3\xBF\xBF\xBF\xF4\x8F\xBF\xBF\"]"},
    {"EscapesDecoded", R"(["\"\\\/\b\f\n\r\t\u00e9\u20AC"])", "",
     "[\"\\\"\\\\/\\b\\f\\n\\r\\t\xC3\xA9\xE2\x82\xAC\"]"},
    {"MissingClosingQuote", "[\"ab",
     "syntax error while parsing value - invalid string: missing closing quote at line 1 column 5"},
    {"ShortUnicodeEscape", R"(["\u12x4"])",
     "syntax error while parsing value - invalid string: '\\u' must be followed by 4 hex digits at line 1 column 7"},
    {"ForbiddenEscape", R"(["\x"])",
     "syntax error while parsing value - invalid string: forbidden character after backslash at line 1 column 4"},
    // Grammar: each fault refused with its problem, at its column.
    {"TrailingCommaInArray", "[1,]",
     "syntax error while parsing value - unexpected ']'; expected '[', '{', or a literal at line 1 column 4"},
    {"MinusWithoutDigits", "[-]",
     "syntax error while parsing value - invalid number; expected digit after '-' at line 1 column 3"},
    {"NegativeLeadingZero", "[-01]",
     "syntax error while parsing array - unexpected number literal; expected ']' at line 1 column 4"},
    {"LonePlus", "[+1]", "syntax error while parsing value - invalid literal at line 1 column 2"},
    {"PointWithoutDigits", "[1.]",
     "syntax error while parsing value - invalid number; expected digit after '.' at line 1 column 4"},
    {"ExponentWithoutDigits", "[1e]",
     "syntax error while parsing value - invalid number; expected '+', '-', or digit after exponent at line 1 column 4"},
    {"ExponentSignWithoutDigits", "[1E+]",
     "syntax error while parsing value - invalid number; expected digit after exponent sign at line 1 column 5"},
    // Negative integers keep their sign, down to the 64-bit limit; one below it is a double.
    {"NegativeIntegers", "[-1,-9223372036854775808,-9223372036854775809,-0]", "",
     "[-1,-9223372036854775808,-9.223372036854776e+18,0]"},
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

// Texts that fail in or right after a token that holds a secret (a number may be one too): no
// error text shows any of it.
TEST(JsonTextReaderTest, ErrorsNeverQuoteTheText) {
  const std::string s = "s3cr3t";
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"[1e400" + s + "]", s},          {"[-31415e999,\"" + s + "\"]", "31415"},
      {"[31415e+4000]", "31415"},
      {"[" + s + "]", s},               {"[t" + s + "]", s},
      {"[\"" + s + "\x02\"]", s},      {"[\"" + s, s},
      {"[\"\\u12" + s + "\"]", s},    {"[\"\\ud800" + s + "\"]", s},
      {"[\"\\x" + s + "\"]", s},      {"[1." + s + "]", s},
      {"[1e" + s + "]", s},             {"[-" + s + "]", s},
      {"{\"" + s + "\" 1}", s},        {"{\"a\":1 \"" + s + "\"}", s},
      {"[1] " + s, s},                  {"[\"" + s + "\xFF\"]", s},
      {"\xEF" + s, s},
  };
  for (const auto& [text, secret] : texts) {
    const auto parsed = ParseJsonText(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_THAT(parsed.error().Full(), testing::Not(testing::HasSubstr(secret)))
        << text << " -> " << parsed.error().Full();
    EXPECT_TRUE(EndsWithPosition(parsed.error().Full())) << parsed.error().Full();
  }
}

}  // namespace
