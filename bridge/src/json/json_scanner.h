#pragma once
// The tokens of a JSON text, read in place. The scanner says where a token ends, or at which
// byte the text stops being JSON and what is wrong there, in phrases of our own; it copies
// nothing. A string token is decoded only when a reader asks for its value, and a number is
// converted straight from the text, so that a long token that is refused costs no memory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

enum class JsonTokenKind : unsigned char {
  kBeginArray,
  kEndArray,
  kBeginObject,
  kEndObject,
  kNameSeparator,
  kValueSeparator,
  kTrue,
  kFalse,
  kNull,
  kString,
  kNumber,
  kEnd,      // the end of the text, or a NUL byte where a token would start
  kInvalid,  // not a token: see `problem`
};

// How a number token is written: without sign, fraction or exponent it is read as an unsigned
// integer, with a minus sign alone as a signed one, otherwise (or when the integer does not fit
// 64 bits) as a double.
enum class JsonNumberForm : unsigned char { kUnsigned, kSigned, kFloat };

struct JsonToken {
  JsonTokenKind kind;
  std::size_t begin;  // its first byte (the end of the text for kEnd there)
  std::size_t end;    // one past its last byte; for kInvalid, the byte where it stops being JSON
  std::string_view problem = {};                    // kInvalid: what is wrong there
  JsonNumberForm form = JsonNumberForm::kUnsigned;  // kNumber
};

// The token that starts at `at` or after the JSON white space there.
JsonToken ScanJsonToken(std::string_view text, std::size_t at);

// The name the library's messages and ours give a token: "string literal", "']'", ...
std::string_view JsonTokenName(JsonTokenKind kind);

// ---- Values of tokens that the scanner accepted.

// A number's value; nothing when it is a double too large to be one.
using JsonNumber = std::variant<std::uint64_t, std::int64_t, double>;
bool ReadJsonNumber(std::string_view token, JsonNumberForm form, JsonNumber& value);

// Calls `append(std::string_view)` with the decoded bytes of a string token (quotes included
// in `token`), in order.
template <class Append>
void DecodeJsonString(std::string_view token, Append&& append);

std::string DecodeJsonString(std::string_view token);

// Compares the decoded bytes of two accepted strings in `text` whose opening quotes stand at
// `a` and `b`, as unsigned bytes: <0, 0 or >0.
int CompareJsonStringsIn(std::string_view text, std::size_t a, std::size_t b);

// Whether an accepted string (given from its opening quote) decodes to exactly `text`.
bool JsonStringEquals(std::string_view token, std::string_view text);

// ---- Implementation of the template.

namespace json_scanner_detail {
// The UTF-8 bytes of the escape at `token[at]` (a backslash); returns the escape's length.
std::size_t DecodeEscape(std::string_view token, std::size_t at, char (&out)[4], std::size_t& size);
}  // namespace json_scanner_detail

template <class Append>
void DecodeJsonString(std::string_view token, Append&& append) {
  const std::string_view inner = token.substr(1, token.size() - 2);
  std::size_t run = 0;
  for (std::size_t i = 0; i < inner.size();) {
    if (inner[i] != '\\') {
      ++i;
      continue;
    }
    if (i > run) append(inner.substr(run, i - run));
    char bytes[4];
    std::size_t size = 0;
    i += json_scanner_detail::DecodeEscape(inner, i, bytes, size);
    append(std::string_view(bytes, size));
    run = i;
  }
  if (run < inner.size()) append(inner.substr(run));
}
