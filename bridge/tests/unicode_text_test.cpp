// UTF-16 to UTF-8, the strict UTF-8 check, lossy decoding and white-space trimming.

#include "unicode_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// In the last row the first high surrogate is followed by another high one, so the text is refused
// although its last two units form a pair. The row with \xDC00 is written as two literals because
// the a would otherwise be read as one more hex digit. The NUL row gives a length, as a plain
// literal would convert to an empty string.
TEST(Utf16ToUtf8Test, ConvertsPairsAndRefusesUnpairedSurrogates) {
  const std::vector<std::pair<std::u16string, std::optional<std::string>>> cases = {
      {u"", ""},
      {u"abc", "abc"},
      {u"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string(1, u'\0'), std::string(1, '\0')},
      {u"a\xD800", std::nullopt},
      {u"\xDC00" u"a", std::nullopt},
      {u"\xDBFF\xDBFF\xDC00", std::nullopt},
  };
  for (const auto& [wide, utf8] : cases) EXPECT_EQ(Utf16ToUtf8(wide), utf8);
}

// `problem` is the full expected message, or nothing when the bytes are valid.
struct Utf8Case {
  std::string bytes;
  std::optional<std::string> problem;
};

// The length in a message covers the bytes that could still have begun a character. In x E2 82 y
// the first two fit and y does not, so it says 2 bytes from index 1; in E0 9F BF the 9F already
// cannot follow E0, so it says 1. When the text ends before a character is complete, the message
// says incomplete instead.
TEST(FindUtf8ProblemTest, IsStrict) {
  const std::vector<Utf8Case> cases = {
      {"", std::nullopt},
      {"ascii {} \x7F", std::nullopt},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", std::nullopt},
      // Each range at its edges.
      {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF3\xBF\xBF\xBF", std::nullopt},
      {"ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong NUL
      {"\xC1\xBF", "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong
      {"\xE0\x9F\xBF", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
      {"\xF0\x8F\xBF\xBF", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
      {"\xF5\x80\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // no such lead
      {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // past U+10FFFF
      {"x\xE2\x82y", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"x\xE2\x82", "incomplete utf-8 byte sequence from index 1"},
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const auto& c : cases) {
    const auto problem = FindUtf8Problem(c.bytes);
    EXPECT_EQ(problem ? std::optional(problem->Message()) : std::nullopt, c.problem) << c.bytes;
    // Holds the yes-or-no check to the same table, so that the two functions cannot come to
    // disagree on these rows.
    EXPECT_EQ(IsValidUtf8(c.bytes), !c.problem.has_value());
  }
}

// One replacement character stands for the longest run that could have begun a character. E2 82
// before b gives one, while ED A0 80 gives three, because A0 cannot follow ED and neither A0 nor
// 80 can start a character.
TEST(AppendUtf8LossyTest, ReplacesEachMaximalInvalidPart) {
  const std::string r = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ok \xC3\xA9", "ok \xC3\xA9"},
      {"a\xFF" "b", "a" + r + "b"},
      {"a\xE2\x82" "b", "a" + r + "b"},
      {"\xED\xA0\x80", r + r + r},
      {"end\xF0\x9F\x98", "end" + r},
  };
  for (const auto& [bytes, text] : cases) {
    // Starts with text already in the string, to show that the function appends and leaves what
    // was there.
    std::string appended = "kept ";
    AppendUtf8Lossy(appended, bytes);
    EXPECT_EQ(appended, "kept " + text) << bytes;
  }
}

// White space inside the text stays, as in x y, and text made of nothing else becomes empty.
TEST(TrimUnicodeWhitespaceTest, TrimsAllWhiteSpaceCharactersAtBothEnds) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  boom\n", "boom"},
      {"\xE2\x80\x83x y\xE3\x80\x80\xC2\x85", "x y"},  // U+2003, U+3000, U+0085
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},              // U+200B is not white space
      {"\x0B\x0C", ""},
      {"", ""},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(TrimUnicodeWhitespace(text), trimmed) << text;
}

}  // namespace
