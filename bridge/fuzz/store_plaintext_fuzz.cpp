// The secure store's plaintext parser: it returns the token a plain tree parser finds, fails
// where that parser (with the bridge's rules) fails, and no failure ever shows any part of a
// secret that stands in the plaintext.
//
// Secrets are random markers, drawn afresh for every input. The fuzzer puts them anywhere with
// one byte: '@' stands for a marker of letters, '#' for one of digits, '~' for one of
// printable characters and '^' for one of non-ASCII characters, so that a marker can sit
// inside a string, a name, a number or a literal. A marker that shares four bytes with a
// phrase the reader may use is drawn again; then no four bytes of any marker may show in a
// failure's text.

#include <cstddef>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "store_plaintext.h"
#include "unicode_text.h"

namespace {

constexpr std::string_view kKey = "agent-api-token";

// Where the reader's failures show numbers: positions and lengths, never input.
const std::vector<std::string_view> kNumberLabels = {"line ", "column ", "index ", "sequence of "};

// Every window of four bytes of the phrases the reader's failures are made of, numbers
// written as '#'.
std::set<std::string> PhraseWindows() {
  std::vector<std::string> phrases = {
      "DPAPI plaintext is not valid UTF-8: invalid utf-8 sequence of # bytes from index #",
      "DPAPI plaintext is not valid UTF-8: incomplete utf-8 byte sequence from index #",
      "key 'agent-api-token' not found in secure store",
      "key 'agent-api-token' present but not a string",
  };
  for (const char* kind : {"sequence", "string", "boolean", "null", "number"}) {
    phrases.push_back(std::string("invalid type: ") + kind + ", expected a map");
  }
  for (const std::string& problem : reference::RefusalProblems()) phrases.push_back(problem);
  std::set<std::string> windows;
  for (const std::string& phrase : phrases) {
    const std::string text = "secure-store JSON is not an object: " + phrase + " at line # column #";
    for (std::size_t at = 0; at + 4 <= text.size(); ++at) windows.insert(text.substr(at, 4));
  }
  return windows;
}

bool SharesFourBytesWithAPhrase(const std::string& marker) {
  static const std::set<std::string> windows = PhraseWindows();
  for (std::size_t at = 0; at + 4 <= marker.size(); ++at) {
    if (windows.contains(marker.substr(at, 4))) return true;
  }
  return false;
}

std::string DrawMarker(char kind, std::minstd_rand& random) {
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (;;) {
    std::string marker;
    const int length = pick(6, 12);
    for (int i = 0; i < length; ++i) {
      switch (kind) {
        case '#':  // digits, not starting with 0: a number's digits
          marker += static_cast<char>(i == 0 ? pick('1', '9') : pick('0', '9'));
          break;
        case '~': {  // printable, without what would end a string
          char c;
          do c = static_cast<char>(pick(0x20, 0x7E)); while (c == '"' || c == '\\');
          marker += c;
          break;
        }
        case '^':  // letters of other scripts
          marker += reference::EncodeUtf8(static_cast<char32_t>(pick(0xA1, 0x2FFF)));
          break;
        default:  // letters
          marker += static_cast<char>(pick(0, 1) ? pick('a', 'z') : pick('A', 'Z'));
      }
    }
    if (!SharesFourBytesWithAPhrase(marker)) return marker;
  }
}

bool IsMarkerPlace(char c) { return c == '@' || c == '#' || c == '~' || c == '^'; }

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
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Markers differ from input to input, and from one place to the next.
  std::minstd_rand random(static_cast<std::uint32_t>(std::hash<std::string_view>()(input)) | 1u);
  std::string plaintext;
  std::vector<std::string> markers;
  for (const char c : input) {
    if (IsMarkerPlace(c)) {
      markers.push_back(DrawMarker(c, random));
      plaintext += markers.back();
    } else {
      plaintext += c;
    }
  }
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
  const std::string words = reference::WithoutNumbersAfter(message, kNumberLabels);
  for (const std::string& marker : markers) {
    for (std::size_t at = 0; at + 4 <= marker.size(); ++at) {
      FUZZ_CHECK(words.find(marker.substr(at, 4)) == std::string::npos,
                 shown + " -> " + message + " shows part of " + reference::Printable(marker));
    }
  }
  // Whatever else it says, it is text for people: UTF-8 without control characters.
  FUZZ_CHECK(IsValidUtf8(message), shown);
  for (const char c : message) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20, shown + " -> " + message);
  return 0;
}
