// Conversion of the command line into the application's UTF-8 entrypoint arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dart_arguments.h"

namespace {

// One input and the exact bytes expected back. The label becomes the end of the test's name, where
// GoogleTest takes letters, digits and underscores and wants no duplicates.
struct Utf8Case {
  const char* label;
  std::wstring utf16;
  std::string utf8;
};

class ToUtf8Test : public testing::TestWithParam<Utf8Case> {};

// An empty result stands both for an empty input and for one that cannot be converted. The input
// is passed as a null-terminated string, so a case with a null character inside would be cut
// there.
TEST_P(ToUtf8Test, ConvertsOrYieldsEmpty) {
  EXPECT_EQ(ToUtf8(GetParam().utf16.c_str()), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, ToUtf8Test,
    testing::Values(
        Utf8Case{"ascii", L"notes", "notes"},
        Utf8Case{"empty", L"", ""},
        Utf8Case{"latin", L"K\u00e4se", "K\xc3\xa4se"},
        Utf8Case{"three_byte", L"\u20ac\u65e5", "\xe2\x82\xac\xe6\x97\xa5"},
        Utf8Case{"surrogate_pair", L"\U0001F4DD", "\xf0\x9f\x93\x9d"},
        Utf8Case{"lone_high_surrogate", std::wstring{L'a', wchar_t(0xD800), L'b'}, ""},
        Utf8Case{"lone_low_surrogate", std::wstring{wchar_t(0xDC00)}, ""},
        Utf8Case{"reversed_pair", std::wstring{wchar_t(0xDC00), wchar_t(0xD800)}, ""}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return info.param.label; });

// Stands apart from the table because a std::wstring cannot hold a null pointer.
TEST(ToUtf8, NullYieldsEmpty) { EXPECT_EQ(ToUtf8(nullptr), ""); }

struct CommandLineCase {
  const char* label;
  const wchar_t* command_line;
  std::vector<std::string> arguments;
};

class DartArgumentsTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(DartArgumentsTest, SkipsProgramPathAndKeepsOrder) {
  EXPECT_EQ(DartArgumentsFromCommandLine(GetParam().command_line), GetParam().arguments);
}

// The literal for Grüße is split before its last letter because a hex escape would take the e as
// one more digit. An argument that cannot be converted becomes an empty string and is not dropped,
// so "last" stays third.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, DartArgumentsTest,
    testing::Values(
        CommandLineCase{"program_only", L"C:\\Vembra\\vembranotes.exe", {}},
        CommandLineCase{"quoted_program_only", L"\"C:\\Program Files\\vembranotes.exe\"", {}},
        CommandLineCase{"ascii_empty_non_ascii",
                        L"vembranotes.exe plain \"\" Gr\u00fc\u00dfe",
                        {"plain", "", "Gr\xc3\xbc\xc3\x9f" "e"}},
        CommandLineCase{"quoted_with_space", L"vembranotes.exe \"two words\" --flag=1",
                        {"two words", "--flag=1"}},
        CommandLineCase{"invalid_utf16_keeps_place",
                        L"vembranotes.exe first \xD800 last", {"first", "", "last"}}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return info.param.label; });

}  // namespace
