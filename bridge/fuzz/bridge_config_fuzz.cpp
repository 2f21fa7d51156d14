// The configuration from arbitrary environments: the variables read in their order, the result
// or the error exactly as the rules give it, and the token never shown.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bridge_config.h"
#include "fuzz_support.h"
#include "support/map_environment.h"

namespace {

// The last two names are set like the others, and the target then checks that the loader never
// reads them.
constexpr const char16_t* kNames[] = {u"VEMBRA_HTTP_URL", u"VEMBRA_USE_KEYCHAIN", u"VEMBRA_TOKEN",
                                      u"VEMBRA_SECURE_STORE_PATH", u"VEMBRA_OTHER"};

// UTF-8 bytes from the fuzzer as UTF-16, possibly with one unpaired surrogate put in.
std::u16string Value(FuzzedDataProvider& input) {
  // Ill-formed bytes come back as U+FFFD, so no surrogate enters the value at this point.
  const std::vector<char32_t> cps = reference::ReadUtf8(input.ConsumeRandomLengthString(48)).code_points;
  std::u16string value;
  for (const char32_t cp : cps) {
    // A code point above U+FFFF needs a pair: U+1F600 less 0x10000 is 0xF600, whose upper and
    // lower ten bits give 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      value += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      value += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      value += static_cast<char16_t>(cp);
    }
  }
  if (input.ConsumeBool()) {
    // The pairs plus this one make an odd number of surrogates, so one stays unpaired even when
    // the insertion splits a pair, and Unicode must then return nothing.
    const char16_t surrogate = input.ConsumeIntegralInRange<char16_t>(0xD800, 0xDFFF);
    value.insert(input.ConsumeIntegralInRange<std::size_t>(0, value.size()), 1, surrogate);
  }
  return value;
}

// The value as UTF-8, or nothing when it holds an unpaired surrogate.
std::optional<std::string> Unicode(const std::u16string& value) {
  std::vector<char32_t> cps;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char32_t unit = value[i];
    // The bounds test comes before the look at the next unit; a high surrogate at the very end
    // falls through to the unpaired case.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < value.size() && value[i + 1] >= 0xDC00 &&
        value[i + 1] <= 0xDFFF) {
      cps.push_back(0x10000 + ((unit - 0xD800) << 10) + (value[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      return std::nullopt;
    } else {
      cps.push_back(unit);
    }
  }
  return reference::EncodeUtf8(cps);
}

// Finished text moves to the output, so a replacement is not searched again. The searched text
// must not be empty: it would be found at 0 each time and the loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  std::string out;
  while (true) {
    const auto at = text.find(from);
    if (at == std::string::npos) return out + text;
    out += text.substr(0, at) + to;
    text.erase(0, at + from.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::map<std::u16string, std::u16string> values;
  for (const char16_t* name : kNames) {
    if (input.ConsumeBool()) values[name] = Value(input);
  }
  const MapEnvironment env(values);
  // Both store values are drawn before the load, so the use of the input does not depend on
  // whether the loader calls the store.
  const bool store_fails = input.ConsumeBool();
  const std::string stored = input.ConsumeRandomLengthString(16);

  std::vector<std::string> store_keys;
  const auto config = LoadBridgeConfig(env, [&](std::string_view key) -> Result<std::string> {
    store_keys.emplace_back(key);
    if (store_fails) return BridgeError("os error 2").Wrap("read C:\\store");
    return stored;
  });

  // The rules, step by step.
  const auto variable = [&](const char16_t* name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    // Missing and ill-formed values both give nothing here, so either one makes the URL fall back
    // to its default and leaves the keychain off.
    return Unicode(found->second);
  };
  const std::string shown = config.ok() ? "ok, token " + reference::Printable(config.value().token)
                                        : config.error().Full();

  FUZZ_CHECK(!env.WasRead(u"VEMBRA_SECURE_STORE_PATH") && !env.WasRead(u"VEMBRA_OTHER"), shown);
  const std::string endpoint = variable(u"VEMBRA_HTTP_URL").value_or("http://127.0.0.1:9721/api/v1/mcp");
  // The suffix has 11 characters. The length is tested first because the subtraction would wrap on
  // a shorter value, such as a variable set to empty text.
  if (endpoint.size() < 11 || endpoint.substr(endpoint.size() - 11) != "/api/v1/mcp") {
    FUZZ_CHECK(!config.ok(), shown);
    FUZZ_CHECK(config.error().Full() == "VEMBRA_HTTP_URL must end with /api/v1/mcp (got: " + endpoint + ")",
               shown);
    // A bad URL must end the load before any token source is touched.
    FUZZ_CHECK(!env.WasRead(u"VEMBRA_USE_KEYCHAIN") && !env.WasRead(u"VEMBRA_TOKEN") && store_keys.empty(), shown);
    return 0;
  }

  std::optional<std::string> token;
  std::string error;
  // Just the exact text "1" selects the store; a missing value compares unequal.
  if (variable(u"VEMBRA_USE_KEYCHAIN") == "1") {
    FUZZ_CHECK(store_keys == std::vector<std::string>{"agent-api-token"}, shown);
    FUZZ_CHECK(!env.WasRead(u"VEMBRA_TOKEN"), shown);
    if (store_fails) {
      error = "failed to read token from OS secure store: read C:\\store: os error 2";
    } else {
      token = stored;
    }
  } else {
    FUZZ_CHECK(store_keys.empty(), shown);
    // The raw map is searched because a missing variable and an ill-formed one have different
    // messages here, which the lambda above would merge.
    const auto raw = values.find(u"VEMBRA_TOKEN");
    if (raw == values.end()) {
      error = "VEMBRA_TOKEN env var is not set: environment variable not found";
    } else if (const auto value = Unicode(raw->second)) {
      token = *value;
    } else {
      error = "VEMBRA_TOKEN env var is not set: environment variable was not valid unicode: value of " +
              std::to_string(raw->second.size()) + " UTF-16 code units not shown";
    }
  }
  // This tests for a missing token, not an empty one: an empty variable or stored value is a valid
  // result.
  if (!token) {
    FUZZ_CHECK(!config.ok() && config.error().Full() == error, shown + " instead of " + error);
    return 0;
  }
  FUZZ_CHECK(config.ok(), shown);
  FUZZ_CHECK(config.value().mcp_url == endpoint, shown);
  // Each occurrence is replaced, not just the suffix: a URL ending in /api/v1/mcp/api/v1/mcp gets
  // /api/v1/status twice.
  FUZZ_CHECK(config.value().status_url == ReplaceAll(endpoint, "/api/v1/mcp", "/api/v1/status"), shown);
  FUZZ_CHECK(config.value().token == *token, shown);
  return 0;
}
