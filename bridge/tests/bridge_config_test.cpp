// LoadBridgeConfig over a table of environments, with a recording environment and store reader.

#include "bridge_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/map_environment.h"

namespace {

// One row of the table: the environment and store going in, and the result and reads expected.
// Exactly one of config and error is set, because the test dereferences error whenever config is
// empty.
struct ConfigCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits or underscores.
  const char* name;
  std::map<std::u16string, std::u16string> env;
  // What the secure store holds for the key (an error text when it fails).
  std::optional<std::string> store_token;
  // Either the configuration...
  std::optional<BridgeConfig> config;
  // ...or the full chain of the error.
  std::optional<std::string> error;
  // True when the reader must be called exactly once; false when it must not be called at all.
  bool store_read;
  // Whether VEMBRA_TOKEN must be looked up. No row expects this together with a store read: the
  // token comes from one source or the other.
  bool token_variable_read;
};

// Keeps test names stable: gtest would otherwise print the bytes of the case.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

// A high surrogate. The rows follow it with "/" or "é", never with a low surrogate, so it stays
// unpaired and the whole value is not valid UTF-16.
const std::u16string kUnpaired = u"\xD800";

// Builds the rows, which go from the defaults over the URL's suffix and the token's text to the
// choice of token source. Where the environment must win although the switch is set, the store
// holds "stored" and the variable "env", so a token from the wrong source shows up as a mismatch.
std::vector<ConfigCase> Cases() {
  const std::string def = "http://127.0.0.1:9721/api/v1/mcp";
  const std::string def_status = "http://127.0.0.1:9721/api/v1/status";
  // Left open at the end: a row appends the rejected value and the closing bracket, so an empty
  // URL gives "(got: )".
  const std::string suffix_error = "VEMBRA_HTTP_URL must end with /api/v1/mcp (got: ";
  // In the rows for a token that is not Unicode, the length counts UTF-16 code units: six for
  // s3cr3t, then the quote, the line feed, the lone surrogate and é make 10. Only the exact value
  // "1" selects the store; "true", "0", " 1" and "1" with a line feed all lead to the variable.
  return {
      {"NothingSet", {}, std::nullopt, std::nullopt,
       "VEMBRA_TOKEN env var is not set: environment variable not found", false, true},
      {"OnlyToken", {{u"VEMBRA_TOKEN", u"t0k"}}, std::nullopt, BridgeConfig{def, def_status, "t0k"},
       std::nullopt, false, true},
      {"EmptyUrlFails", {{u"VEMBRA_HTTP_URL", u""}, {u"VEMBRA_TOKEN", u"t"}}, std::nullopt,
       std::nullopt, suffix_error + ")", false, false},
      {"NonUnicodeUrlGivesDefault", {{u"VEMBRA_HTTP_URL", u"http://h" + kUnpaired + u"/api/v1/mcp"},
                                      {u"VEMBRA_TOKEN", u"t"}},
       std::nullopt, BridgeConfig{def, def_status, "t"}, std::nullopt, false, true},
      {"TrailingSlashFails", {{u"VEMBRA_HTTP_URL", u"http://h/api/v1/mcp/"}}, std::nullopt,
       std::nullopt, suffix_error + "http://h/api/v1/mcp/)", false, false},
      {"CapitalSuffixFails", {{u"VEMBRA_HTTP_URL", u"http://h/API/V1/MCP"}}, std::nullopt,
       std::nullopt, suffix_error + "http://h/API/V1/MCP)", false, false},
      {"TrailingSpaceFails", {{u"VEMBRA_HTTP_URL", u"http://h/api/v1/mcp "}}, std::nullopt,
       std::nullopt, suffix_error + "http://h/api/v1/mcp )", false, false},
      {"ShortValueFails", {{u"VEMBRA_HTTP_URL", u"/v1/mcp"}}, std::nullopt, std::nullopt,
       suffix_error + "/v1/mcp)", false, false},
      {"AnySchemeHostPortPasses", {{u"VEMBRA_HTTP_URL", u"ftp://Some.Host:1/api/v1/mcp"},
                                    {u"VEMBRA_TOKEN", u"t"}},
       std::nullopt, BridgeConfig{"ftp://Some.Host:1/api/v1/mcp", "ftp://Some.Host:1/api/v1/status", "t"},
       std::nullopt, false, true},
      {"SuffixTwiceReplacedTwice", {{u"VEMBRA_HTTP_URL", u"http://h/api/v1/mcp/x/api/v1/mcp"},
                                     {u"VEMBRA_TOKEN", u"t"}},
       std::nullopt, BridgeConfig{"http://h/api/v1/mcp/x/api/v1/mcp", "http://h/api/v1/status/x/api/v1/status", "t"},
       std::nullopt, false, true},
      {"EmptyTokenKept", {{u"VEMBRA_TOKEN", u""}}, std::nullopt, BridgeConfig{def, def_status, ""},
       std::nullopt, false, true},
      {"TokenNotTrimmed", {{u"VEMBRA_TOKEN", u"  a b\t"}}, std::nullopt,
       BridgeConfig{def, def_status, "  a b\t"}, std::nullopt, false, true},
      // The value is a secret even when it is not Unicode: only its length is told.
      {"NonUnicodeToken", {{u"VEMBRA_TOKEN", u"s3cr3t\"\n" + kUnpaired + u"\u00e9"}}, std::nullopt,
       std::nullopt,
       "VEMBRA_TOKEN env var is not set: environment variable was not valid unicode: "
       "value of 10 UTF-16 code units not shown",
       false, true},
      {"NonUnicodeTokenLoneLowSurrogate", {{u"VEMBRA_TOKEN", u"\xDC00s3cr3t"}}, std::nullopt,
       std::nullopt,
       "VEMBRA_TOKEN env var is not set: environment variable was not valid unicode: "
       "value of 7 UTF-16 code units not shown",
       false, true},
      {"StoreSelectedIgnoresTokenVariable", {{u"VEMBRA_USE_KEYCHAIN", u"1"}, {u"VEMBRA_TOKEN", u"env"}},
       "stored", BridgeConfig{def, def_status, "stored"}, std::nullopt, true, false},
      {"StoreFailureIsFatalWithoutFallback",
       {{u"VEMBRA_USE_KEYCHAIN", u"1"}, {u"VEMBRA_TOKEN", u"env"}}, std::nullopt, std::nullopt,
       "failed to read token from OS secure store: read C:\\x: The system cannot find the file specified. (os error 2)",
       true, false},
      {"SwitchTrueMeansEnvironment", {{u"VEMBRA_USE_KEYCHAIN", u"true"}, {u"VEMBRA_TOKEN", u"env"}},
       "stored", BridgeConfig{def, def_status, "env"}, std::nullopt, false, true},
      {"SwitchZeroMeansEnvironment", {{u"VEMBRA_USE_KEYCHAIN", u"0"}, {u"VEMBRA_TOKEN", u"env"}},
       "stored", BridgeConfig{def, def_status, "env"}, std::nullopt, false, true},
      {"SwitchWithSpaceMeansEnvironment", {{u"VEMBRA_USE_KEYCHAIN", u" 1"}, {u"VEMBRA_TOKEN", u"env"}},
       "stored", BridgeConfig{def, def_status, "env"}, std::nullopt, false, true},
      {"SwitchWithLineBreakMeansEnvironment", {{u"VEMBRA_USE_KEYCHAIN", u"1\n"}, {u"VEMBRA_TOKEN", u"env"}},
       "stored", BridgeConfig{def, def_status, "env"}, std::nullopt, false, true},
      {"InvalidEndpointBeforeSwitch", {{u"VEMBRA_HTTP_URL", u"x"}, {u"VEMBRA_USE_KEYCHAIN", u"1"}},
       "stored", std::nullopt, suffix_error + "x)", false, false},
  };
}

class LoadBridgeConfigTest : public testing::TestWithParam<ConfigCase> {};

// Runs one row and checks both the result and which sources were consulted, since reading a source
// that should be left alone is a failure even when the result is right.
TEST_P(LoadBridgeConfigTest, ReadsTheEnvironmentInOrder) {
  const ConfigCase& c = GetParam();
  const MapEnvironment env(c.env);
  // Collects the key of every call to the reader, so that the number of calls can be checked as
  // well as the key.
  std::vector<std::string> store_keys;
  const SecureStoreReader reader = [&](std::string_view key) -> Result<std::string> {
    store_keys.emplace_back(key);
    if (c.store_token) return *c.store_token;
    // A row without a store token makes the reader fail with this fixed error. Wrap puts its text
    // in front of the cause, and the configuration code is expected to add one more layer before
    // both.
    return BridgeError("The system cannot find the file specified. (os error 2)").Wrap("read C:\\x");
  };

  const auto result = LoadBridgeConfig(env, reader);

  if (c.config) {
    // ASSERT leaves the test here on failure, so value() below is not called on an error; the
    // streamed text tells which error came instead.
    ASSERT_TRUE(result.ok()) << result.error().Full();
    EXPECT_EQ(result.value().mcp_url, c.config->mcp_url);
    EXPECT_EQ(result.value().status_url, c.config->status_url);
    EXPECT_EQ(result.value().token, c.config->token);
  } else {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().Full(), *c.error);
    // No token value reaches an error text (the URL check shows its value on purpose).
    EXPECT_EQ(result.error().Full().find("s3cr3t"), std::string::npos);
  }
  // Comparing whole lists catches a second call or a wrong key, not just a missing call.
  EXPECT_EQ(store_keys, c.store_read ? std::vector<std::string>{"agent-api-token"}
                                     : std::vector<std::string>{});
  EXPECT_EQ(env.WasRead(u"VEMBRA_TOKEN"), c.token_variable_read);
  EXPECT_FALSE(env.WasRead(u"VEMBRA_SECURE_STORE_PATH"));  // only the store reader reads it
  // rfind from position 0 tests for a prefix. An error about the URL must come before the switch
  // is looked at: the row with URL "x" and switch "1" fails on "x" and never gets to the store.
  if (!c.config && c.error->rfind("VEMBRA_HTTP_URL", 0) == 0) {
    EXPECT_FALSE(env.WasRead(u"VEMBRA_USE_KEYCHAIN"));
  }
}

// The generator names each test after its row instead of its index, as in
// Environments/LoadBridgeConfigTest.ReadsTheEnvironmentInOrder/OnlyToken.
INSTANTIATE_TEST_SUITE_P(Environments, LoadBridgeConfigTest, testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The table compares the joined text, which cannot show where one layer ends and the next begins.
// Here the layers are compared one by one, so a chain flattened into a single string would fail.
TEST(LoadBridgeConfigTest, StoreErrorKeepsItsWholeChain) {
  const MapEnvironment env(std::map<std::u16string, std::u16string>{{u"VEMBRA_USE_KEYCHAIN", u"1"}});
  const auto result = LoadBridgeConfig(env, [](std::string_view) -> Result<std::string> {
    return BridgeError("CryptUnprotectData failed (LastError=13)").Wrap("CryptUnprotectData on p");
  });
  ASSERT_FALSE(result.ok());
  // Outermost first: the layer added while loading, then the reader's Wrap text, then the cause.
  EXPECT_EQ(result.error().Chain(),
            (std::vector<std::string>{"failed to read token from OS secure store",
                                      "CryptUnprotectData on p",
                                      "CryptUnprotectData failed (LastError=13)"}));
}

}  // namespace
