// The secure store's plaintext parser on its own: what it takes, what it refuses, and that no
// refusal shows any part of the plaintext.

#include "store_plaintext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::Not;

// The name looked up in each case. The rows spell it out again in their inputs and expected
// messages, and its 15 characters count towards the expected positions, so another name means
// other rows too.
constexpr const char* kKey = "agent-api-token";

// One row of the table: an input and one of two outcomes. `chain` picks the outcome, so `token` is
// compared only in rows that leave `chain` empty.
struct PlaintextCase {
  const char* name;
  // A std::string, which carries its own length, since some rows hold a NUL byte in the middle.
  std::string plaintext;
  // The general message comes first and its cause after it. The list is compared as a whole, so
  // order and count matter.
  std::vector<std::string> chain;  // empty: the token is read
  std::string token = "";
};

// GoogleTest finds this by argument-dependent lookup when it describes a parameter. Without it the
// report would fall back to a dump of the object's bytes.
void PrintTo(const PlaintextCase& c, std::ostream* os) { *os << c.name; }

// Appends the NUL as a char, which keeps it; a single literal with a NUL inside would be cut there
// on conversion to std::string.
std::string WithNul(std::string before, std::string after) { return before + '\0' + after; }

// Columns count from 1, the UTF-8 index from 0. In NulThenJunk the opening brace, quoted key,
// colon and quoted token take 1 + 17 + 1 + 10 columns, so the closing brace is column 30 and the
// NUL 31. A number out of range is placed at its last character: 1e400 fills columns 5 to 9. Input
// that breaks off is placed one past its end, and there the syntax error wins over the wrong type.
const PlaintextCase kCases[] = {
    {"Token", R"({"x":[1,{"agent-api-token":0}],"agent-api-token":"t-s3cr3t"})", {}, "t-s3cr3t"},
    {"NulThenJunk", WithNul(R"({"agent-api-token":"t-s3cr3t"})", "s3cr3t"),
     {"secure-store JSON is not an object", "unexpected NUL byte at line 1 column 31"}},
    {"NulBetweenMembers", WithNul(R"({"agent-api-token":"t-s3cr3t",)", R"("b":1})"),
     {"secure-store JSON is not an object", "unexpected NUL byte at line 1 column 31"}},
    {"NulInToken", WithNul(R"({"agent-api-token":"t-s3)", R"(cr3t"})"),
     {"secure-store JSON is not an object", "unexpected NUL byte at line 1 column 25"}},
    {"NumberOutOfRange", "{\"agent-api-token\":\"t-s3cr3t\",\n\"n\":1e400}",
     {"secure-store JSON is not an object", "number out of range at line 2 column 9"}},
    {"NegativeNumberOutOfRange", R"({"n":-4e4000,"agent-api-token":"t-s3cr3t"})",
     {"secure-store JSON is not an object", "number out of range at line 1 column 12"}},
    {"BadLiteralHoldingSecret", R"({"agent-api-token":s3cr3t})",
     {"secure-store JSON is not an object",
      "syntax error while parsing value - invalid literal at line 1 column 20"}},
    {"NotAnObject", R"(["s3cr3t"])",
     {"secure-store JSON is not an object", "invalid type: sequence, expected a map at line 1 column 1"}},
    {"InvalidUtf8", "{\"agent-api-token\":\"s3cr3t\xC0\"}",
     {"DPAPI plaintext is not valid UTF-8", "invalid utf-8 sequence of 1 bytes from index 26"}},
    // Only the members of the top-level object count, the last of a name; names and the token
    // are compared and returned decoded.
    {"LastDuplicateWins", R"({"agent-api-token":"old","agent-api-token":"t-s3cr3t"})", {}, "t-s3cr3t"},
    {"LastDuplicateNotAString", R"({"agent-api-token":"t-s3cr3t","agent-api-token":{"a":1}})",
     {"key 'agent-api-token' present but not a string"}},
    {"NestedKeyNotCounted", R"({"a":{"agent-api-token":"t-s3cr3t"},"b":["agent-api-token"]})",
     {"key 'agent-api-token' not found in secure store"}},
    {"EscapedKeyAndToken", R"({"agent\u002dapi-token":"t\"s\u00e9"})", {}, "t\"s\xC3\xA9"},
    {"EscapedKeyReplacesEarlier", R"({"agent-api-token":"old","agent-api-\u0074oken":"t-s3cr3t"})", {},
     "t-s3cr3t"},
    {"EscapedNameOnlyLooksLikeKey", R"({"agent-api-\u0074okens":"t-s3cr3t","agent-api-toke\u006e2":"x"})",
     {"key 'agent-api-token' not found in secure store"}},
    {"EmptyToken", R"({"agent-api-token":""})", {}, ""},
    {"NotAnObjectOnLaterLine", " \n \"s3cr3t\"",
     {"secure-store JSON is not an object", "invalid type: string, expected a map at line 2 column 2"}},
    // A value that is not an object is named by its kind alone: no number, literal or string
    // of the plaintext is quoted.
    {"NumberNotAnObject", "\n-31415.9e3",
     {"secure-store JSON is not an object", "invalid type: number, expected a map at line 2 column 1"}},
    {"BooleanNotAnObject", "false",
     {"secure-store JSON is not an object", "invalid type: boolean, expected a map at line 1 column 1"}},
    {"NullNotAnObject", " null",
     {"secure-store JSON is not an object", "invalid type: null, expected a map at line 1 column 2"}},
    {"ArrayRefusedAfterItsStart", "[\"s3cr3t\",",
     {"secure-store JSON is not an object",
      "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 11"}},
};

class StorePlaintextTest : public testing::TestWithParam<PlaintextCase> {};

TEST_P(StorePlaintextTest, ReadsTheTokenOrRefusesWithoutShowingIt) {
  const PlaintextCase& c = GetParam();
  const auto token = TokenFromStorePlaintext(c.plaintext, kKey);
  if (c.chain.empty()) {
    // Ends the test on a refusal, because the next line may ask for value() only when there is
    // one.
    ASSERT_TRUE(token.ok()) << token.error().Full();
    EXPECT_EQ(token.value(), c.token);
    return;
  }
  ASSERT_FALSE(token.ok()) << token.value();
  EXPECT_EQ(token.error().Chain(), c.chain);
  // Looks for two characters of the secret instead of the whole, so that a message quoting a
  // fragment, such as the t-s3 before the NUL in NulInToken, fails too.
  EXPECT_THAT(token.error().Full(), Not(HasSubstr("s3")));
}

// The row's name becomes the last part of the test's name, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Plaintexts, StorePlaintextTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
