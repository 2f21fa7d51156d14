// UTF-8 and UTF-16 conversions, strict and lossy, over valid text, embedded NULs, empty text,
// invalid sequences and surrogates; and the same results when a text goes in pieces.

#include "win32/utf_conversion.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;

// Runs of U+FFFD as one: how many the system puts for one invalid sequence is its choice
// (Wine's differs from Windows' for some), that it puts them there and keeps the rest is not.
std::wstring CollapseReplacements(std::wstring text) {
  std::wstring collapsed;
  for (wchar_t unit : text) {
    if (unit == L'\xFFFD' && !collapsed.empty() && collapsed.back() == L'\xFFFD') continue;
    collapsed.push_back(unit);
  }
  return collapsed;
}

struct FromUtf8Case {
  const char* name;
  std::string utf8;
  std::optional<std::wstring> strict;  // nothing: refused
  std::wstring lossy;                  // compared with runs of U+FFFD as one
};

const std::vector<FromUtf8Case>& FromUtf8Cases() {
  static const std::vector<FromUtf8Case> cases = {
      {"Empty", "", L"", L""},
      {"Ascii", "plain text", L"plain text", L"plain text"},
      {"EmbeddedNul", "a\0b\0"s, L"a\0b\0"s, L"a\0b\0"s},
      {"TwoThreeAndFourBytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", L"\u00E9\u20AC\U0001F600",
       L"\u00E9\u20AC\U0001F600"},
      {"StrayContinuation", "a\x80z", std::nullopt, L"a\xFFFDz"},
      {"TruncatedSequence", "a\xE2\x82z", std::nullopt, L"a\xFFFDz"},
      {"TruncatedAtTheEnd", "a\xF0\x9F\x98", std::nullopt, L"a\xFFFD"},
      {"Overlong", "a\xC0\x80z", std::nullopt, L"a\xFFFDz"},
      {"NeverValidByte", "a\xFFz", std::nullopt, L"a\xFFFDz"},
      {"EncodedHighSurrogate", "a\xED\xA0\x80z", std::nullopt, L"a\xFFFDz"},
      {"EncodedLowSurrogate", "a\xED\xB0\x80z", std::nullopt, L"a\xFFFDz"},
      {"BeyondTheLastCodePoint", "a\xF4\x90\x80\x80z", std::nullopt, L"a\xFFFDz"},
      {"FourByteCharacterThenStrayContinuation", "\xF0\x9F\x98\x80\x80", std::nullopt,
       L"\U0001F600\xFFFD"},
  };
  return cases;
}

void PrintTo(const FromUtf8Case& row, std::ostream* out) { *out << row.name; }

class FromUtf8 : public testing::TestWithParam<FromUtf8Case> {};

TEST_P(FromUtf8, StrictRefusesInvalidInputAndLossyReplacesIt) {
  const FromUtf8Case& row = GetParam();
  EXPECT_EQ(win32::Utf8ToUtf16(row.utf8), row.strict);
  const std::wstring lossy = win32::Utf8ToUtf16Lossy(row.utf8);
  if (row.strict) {
    EXPECT_EQ(lossy, *row.strict) << "valid text converts alike";
  }
  EXPECT_EQ(CollapseReplacements(lossy), row.lossy);
}

// Every cut that the pieces allow gives what one call gives.
TEST_P(FromUtf8, PiecesGiveWhatOneCallGives) {
  const std::string& text = GetParam().utf8;
  const std::optional<std::wstring> strict = win32::Utf8ToUtf16(text);
  const std::wstring lossy = win32::Utf8ToUtf16Lossy(text);
  for (std::size_t limit = 4; limit < text.size(); ++limit) {
    EXPECT_EQ(win32::detail::Utf8ToUtf16(text, MB_ERR_INVALID_CHARS, limit), strict) << limit;
    EXPECT_EQ(win32::detail::Utf8ToUtf16(text, 0, limit), lossy) << limit;
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, FromUtf8, testing::ValuesIn(FromUtf8Cases()),
                         [](const auto& row) { return std::string(row.param.name); });

struct FromUtf16Case {
  const char* name;
  std::wstring utf16;
  std::optional<std::string> strict;  // nothing: refused
  std::string lossy;
};

const std::vector<FromUtf16Case>& FromUtf16Cases() {
  static const std::vector<FromUtf16Case> cases = {
      {"Empty", L"", "", ""},
      {"Ascii", L"plain text", "plain text", "plain text"},
      {"EmbeddedNul", L"a\0b\0"s, "a\0b\0"s, "a\0b\0"s},
      {"SurrogatePair", L"a\xD83D\xDE00z", "a\xF0\x9F\x98\x80z", "a\xF0\x9F\x98\x80z"},
      {"LoneHighSurrogate", L"a\xD83Dz", std::nullopt, "a\xEF\xBF\xBDz"},
      {"LoneLowSurrogate", L"a\xDE00z", std::nullopt, "a\xEF\xBF\xBDz"},
      {"SwappedSurrogates", L"a\xDE00\xD83Dz", std::nullopt, "a\xEF\xBF\xBD\xEF\xBF\xBDz"},
      {"HighSurrogateAtTheEnd", L"a\xD83D", std::nullopt, "a\xEF\xBF\xBD"},
      {"PairAfterLoneHigh", L"\xD83D\xD83D\xDE00", std::nullopt, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  return cases;
}

void PrintTo(const FromUtf16Case& row, std::ostream* out) { *out << row.name; }

class FromUtf16 : public testing::TestWithParam<FromUtf16Case> {};

TEST_P(FromUtf16, StrictRefusesInvalidInputAndLossyReplacesIt) {
  const FromUtf16Case& row = GetParam();
  EXPECT_EQ(win32::Utf16ToUtf8(row.utf16), row.strict);
  EXPECT_EQ(win32::Utf16ToUtf8Lossy(row.utf16), row.lossy);
}

TEST_P(FromUtf16, PiecesGiveWhatOneCallGives) {
  const std::wstring& text = GetParam().utf16;
  for (std::size_t limit = 2; limit < text.size(); ++limit) {
    EXPECT_EQ(win32::detail::Utf16ToUtf8(text, WC_ERR_INVALID_CHARS, limit), GetParam().strict)
        << limit;
    EXPECT_EQ(win32::detail::Utf16ToUtf8(text, 0, limit), GetParam().lossy) << limit;
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, FromUtf16, testing::ValuesIn(FromUtf16Cases()),
                         [](const auto& row) { return std::string(row.param.name); });

// Where a long text is cut: never inside a character, whatever the limit.
TEST(PieceLength, Utf8EndsBeforeALeadByte) {
  const std::string text = "ab\xF0\x9F\x98\x80" "cd";
  EXPECT_EQ(win32::detail::Utf8PieceLength(text, 4), 2u);
  EXPECT_EQ(win32::detail::Utf8PieceLength(text, 5), 2u);
  EXPECT_EQ(win32::detail::Utf8PieceLength(text, 6), 6u);
  EXPECT_EQ(win32::detail::Utf8PieceLength(text, 100), text.size());
  // Four continuation bytes in a row: no character ends in them, the cut stays at the limit.
  EXPECT_EQ(win32::detail::Utf8PieceLength("a\x80\x80\x80\x80\x80", 4), 4u);
}

TEST(PieceLength, Utf16KeepsASurrogatePairWhole) {
  const std::wstring text = L"a\xD83D\xDE00z";
  EXPECT_EQ(win32::detail::Utf16PieceLength(text, 2), 1u);
  EXPECT_EQ(win32::detail::Utf16PieceLength(text, 3), 3u);
  EXPECT_EQ(win32::detail::Utf16PieceLength(text, 100), text.size());
}

}  // namespace
