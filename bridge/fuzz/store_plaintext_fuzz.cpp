// The secure store's plaintext parser: it returns the token a plain tree parser finds, fails
// where that parser (with the bridge's rules) fails, and no failure ever shows a marker that
// stands in the plaintext. Each '@' of the input becomes the marker, so the fuzzer can put it
// anywhere with one byte: inside the token, in a broken literal, after a number.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "store_plaintext.h"
#include "unicode_text.h"

namespace {

constexpr std::string_view kMarker = "Qz7SeCrEt";
constexpr std::string_view kKey = "agent-api-token";

std::string WithMarkers(std::string_view input) {
  std::string plaintext;
  for (const char c : input) {
    if (c == '@') {
      plaintext += kMarker;
    } else {
      plaintext += c;
    }
  }
  return plaintext;
}

// What the reader must give: the token, or the first message of its chain.
struct Expected {
  std::optional<std::string> token;
  std::string outer;
};

Expected Reference(std::string_view plaintext) {
  if (!reference::ReadUtf8(plaintext).valid) return {std::nullopt, "DPAPI plaintext is not valid UTF-8"};
  const auto value = reference::AcceptableJson(plaintext);
  if (!value || !value->is_object()) return {std::nullopt, "secure-store JSON is not an object"};
  const auto member = value->find(kKey);
  if (member == value->end()) return {std::nullopt, "key 'agent-api-token' not found in secure store"};
  if (!member->is_string()) return {std::nullopt, "key 'agent-api-token' present but not a string"};
  return {member->get<std::string>(), ""};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string plaintext = WithMarkers(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string shown = reference::Printable(plaintext);
  const Expected expected = Reference(plaintext);

  const auto token = TokenFromStorePlaintext(plaintext, kKey);
  if (expected.token) {
    FUZZ_CHECK(token.ok(), shown + " -> " + token.error().Full());
    FUZZ_CHECK(token.value() == *expected.token, shown);
    return 0;
  }
  FUZZ_CHECK(!token.ok(), shown + " -> token " + reference::Printable(token.value()));
  const std::string message = token.error().Full();
  FUZZ_CHECK(token.error().Short() == expected.outer, shown + " -> " + message);
  FUZZ_CHECK(message.find(kMarker) == std::string::npos, shown + " -> " + message);
  // Whatever else it says, it is text for people: UTF-8 without control characters.
  FUZZ_CHECK(IsValidUtf8(message), shown);
  for (const char c : message) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20, shown + " -> " + message);
  return 0;
}
