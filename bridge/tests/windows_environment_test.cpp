// The real process environment through GetEnvironmentVariableW, values kept as raw UTF-16.

#include "win/windows_environment.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "bridge_config.h"

namespace {

// The variables belong to the whole test process, not to the fixture, so a value left set would
// reach later tests.
class WindowsEnvironmentTest : public testing::Test {
 protected:
  void Set(const wchar_t* name, const std::wstring& value) {
    ASSERT_TRUE(SetEnvironmentVariableW(name, value.c_str()));
  }
  // Runs after a failed assertion too; a null value deletes the variable.
  void TearDown() override {
    for (const wchar_t* name : {L"VEMBRA_TEST_VALUE", L"VEMBRA_HTTP_URL", L"VEMBRA_TOKEN",
                                L"VEMBRA_USE_KEYCHAIN"}) {
      SetEnvironmentVariableW(name, nullptr);
    }
  }
  WindowsEnvironment env_;
};

TEST_F(WindowsEnvironmentTest, ReadsUnsetEmptyLongAndUnpairedValues) {
  // The process may have inherited the variable, so it is deleted first.
  SetEnvironmentVariableW(L"VEMBRA_TEST_VALUE", nullptr);
  EXPECT_EQ(env_.Get(u"VEMBRA_TEST_VALUE"), std::nullopt);

  // GetEnvironmentVariableW returns 0 for an empty value and for a missing one; only the last
  // error tells them apart.
  Set(L"VEMBRA_TEST_VALUE", L"");
  EXPECT_EQ(env_.Get(u"VEMBRA_TEST_VALUE"), std::u16string());

  // 5001 code units in all; the different last one shows a cut tail.
  const std::wstring long_value(5000, L'v');
  Set(L"VEMBRA_TEST_VALUE", long_value + L"\u00e9");
  EXPECT_EQ(env_.Get(u"VEMBRA_TEST_VALUE"), std::u16string(5000, u'v') + u"\u00e9");

  // A high surrogate without its low half has no valid UTF-8 form, so any conversion on the way
  // would change it.
  Set(L"VEMBRA_TEST_VALUE", L"a\xD800z");
  EXPECT_EQ(env_.Get(u"VEMBRA_TEST_VALUE"), u"a\xD800z");
}

TEST_F(WindowsEnvironmentTest, ConfigurationFromTheProcessEnvironment) {
  Set(L"VEMBRA_HTTP_URL", L"http://127.0.0.1:1/api/v1/mcp");
  // Three letters and a lone low surrogate make the 4 code units that the error counts.
  Set(L"VEMBRA_TOKEN", L"tok\xDC00");
  // It only fails, so the token accepted below can come only from the environment.
  auto reader = [](std::string_view) -> Result<std::string> { return BridgeError("unused"); };
  auto config = LoadBridgeConfig(env_, reader);
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error().Full(),
            "VEMBRA_TOKEN env var is not set: environment variable was not valid unicode: "
            "value of 4 UTF-16 code units not shown");

  // The spaces must survive: the token is not trimmed.
  Set(L"VEMBRA_TOKEN", L" secret ");
  config = LoadBridgeConfig(env_, reader);
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config.value().status_url, "http://127.0.0.1:1/api/v1/status");
  EXPECT_EQ(config.value().token, " secret ");
}

}  // namespace
