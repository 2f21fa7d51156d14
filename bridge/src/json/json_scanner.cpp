#include "json/json_scanner.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "utf8_codec.h"

namespace {

// What is wrong at the byte where a token stops being JSON.
constexpr std::string_view kInvalidLiteral = "invalid literal";
constexpr std::string_view kControlCharacter = "invalid string: control character must be escaped";
constexpr std::string_view kIllFormedUtf8 = "invalid string: ill-formed UTF-8 byte";
constexpr std::string_view kMissingQuote = "invalid string: missing closing quote";
constexpr std::string_view kHexDigits = "invalid string: '\\u' must be followed by 4 hex digits";
constexpr std::string_view kUnpairedSurrogate = "invalid string: unpaired surrogate escape";
constexpr std::string_view kForbiddenEscape = "invalid string: forbidden character after backslash";
constexpr std::string_view kDigitAfterMinus = "invalid number; expected digit after '-'";
constexpr std::string_view kDigitAfterPoint = "invalid number; expected digit after '.'";
constexpr std::string_view kExponent = "invalid number; expected '+', '-', or digit after exponent";
constexpr std::string_view kDigitAfterSign = "invalid number; expected digit after exponent sign";

JsonToken Token(JsonTokenKind kind, std::size_t begin, std::size_t end) {
  return {kind, begin, end};
}

// `at` is the offending byte, or the end of the text when the token runs into it.
JsonToken Invalid(std::size_t begin, std::size_t at, std::string_view problem) {
  return {JsonTokenKind::kInvalid, begin, at, problem};
}

bool IsDigit(std::string_view text, std::size_t at) {
  return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

std::size_t SkipDigits(std::string_view text, std::size_t at) {
  while (IsDigit(text, at)) ++at;
  return at;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at `at`, or the offset of the first byte that is not one.
struct HexRead {
  int code_point;  // -1 when `stop` is set
  std::size_t stop;
};
HexRead ReadHex4(std::string_view text, std::size_t at) {
  int code_point = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const int digit = at + k < text.size() ? HexValue(text[at + k]) : -1;
    if (digit < 0) return {-1, std::min(at + k, text.size())};
    code_point = code_point * 16 + digit;
  }
  return {code_point, 0};
}

JsonToken ScanLiteral(std::string_view text, std::size_t begin, std::string_view literal,
                      JsonTokenKind kind) {
  for (std::size_t k = 1; k < literal.size(); ++k) {
    if (begin + k >= text.size()) return Invalid(begin, text.size(), kInvalidLiteral);
    if (text[begin + k] != literal[k]) return Invalid(begin, begin + k, kInvalidLiteral);
  }
  return Token(kind, begin, begin + literal.size());
}

// An escape at `at` (a backslash): its end, or the token refused.
JsonToken ScanEscape(std::string_view text, std::size_t begin, std::size_t at, std::size_t& end) {
  if (at + 1 >= text.size()) return Invalid(begin, text.size(), kForbiddenEscape);
  switch (text[at + 1]) {
    // The escapes that stand for one character, as a list.
    // clang-format off
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
      // clang-format on
      end = at + 2;
      return Token(JsonTokenKind::kString, begin, end);
    case 'u': break;
    default: return Invalid(begin, at + 1, kForbiddenEscape);
  }
  const HexRead first = ReadHex4(text, at + 2);
  if (first.code_point < 0) return Invalid(begin, first.stop, kHexDigits);
  if (first.code_point >= 0xDC00 && first.code_point <= 0xDFFF) {
    return Invalid(begin, at + 5, kUnpairedSurrogate);  // at its last hex digit
  }
  if (first.code_point < 0xD800 || first.code_point > 0xDBFF) {
    end = at + 6;
    return Token(JsonTokenKind::kString, begin, end);
  }
  // A high surrogate: the escape of a low one must follow at once.
  for (const std::size_t k : {at + 6, at + 7}) {
    if (k >= text.size()) return Invalid(begin, text.size(), kUnpairedSurrogate);
    if (text[k] != (k == at + 6 ? '\\' : 'u')) return Invalid(begin, k, kUnpairedSurrogate);
  }
  const HexRead second = ReadHex4(text, at + 8);
  if (second.code_point < 0) return Invalid(begin, second.stop, kHexDigits);
  if (second.code_point < 0xDC00 || second.code_point > 0xDFFF) {
    return Invalid(begin, at + 11, kUnpairedSurrogate);
  }
  end = at + 12;
  return Token(JsonTokenKind::kString, begin, end);
}

JsonToken ScanString(std::string_view text, std::size_t begin) {
  std::size_t at = begin + 1;
  for (;;) {
    if (at >= text.size()) return Invalid(begin, text.size(), kMissingQuote);
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '"') return Token(JsonTokenKind::kString, begin, at + 1);
    if (c == '\\') {
      std::size_t next = at;
      const JsonToken escape = ScanEscape(text, begin, at, next);
      if (escape.kind == JsonTokenKind::kInvalid) return escape;
      at = next;
      continue;
    }
    if (c < 0x20) return Invalid(begin, at, kControlCharacter);
    if (c < 0x80) {
      ++at;
      continue;
    }
    // Refused at the byte where the text stops being UTF-8, so that the column names it.
    const Utf8Char character = DecodeUtf8At(text, at);
    if (!character.valid) return Invalid(begin, character.stop, kIllFormedUtf8);
    at += character.length;
  }
}

JsonToken ScanNumber(std::string_view text, std::size_t begin) {
  JsonNumberForm form = JsonNumberForm::kUnsigned;
  std::size_t at = begin;
  if (text[at] == '-') {
    form = JsonNumberForm::kSigned;
    if (!IsDigit(text, ++at)) return Invalid(begin, std::min(at, text.size()), kDigitAfterMinus);
  }
  // One zero, or digits that do not start with one.
  at = text[at] == '0' ? at + 1 : SkipDigits(text, at);
  if (at < text.size() && text[at] == '.') {
    form = JsonNumberForm::kFloat;
    if (!IsDigit(text, ++at)) return Invalid(begin, std::min(at, text.size()), kDigitAfterPoint);
    at = SkipDigits(text, at);
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    form = JsonNumberForm::kFloat;
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      if (!IsDigit(text, ++at)) return Invalid(begin, std::min(at, text.size()), kDigitAfterSign);
    } else if (!IsDigit(text, at)) {
      return Invalid(begin, std::min(at, text.size()), kExponent);
    }
    at = SkipDigits(text, at);
  }
  JsonToken token = Token(JsonTokenKind::kNumber, begin, at);
  token.form = form;
  return token;
}

// Whether a number that a double cannot hold is too large (rather than too small): such
// numbers lie beyond 1e308 or below 1e-323, so the place of the first significant digit
// tells them apart.
bool TooLarge(std::string_view token) {
  std::size_t at = token.starts_with('-') ? 1 : 0;
  const std::size_t integer_begin = at;
  while (at < token.size() && token[at] >= '0' && token[at] <= '9') ++at;
  const std::size_t integer_end = at;
  std::size_t leading_fraction_zeros = 0;
  bool fraction_nonzero = false;
  if (at < token.size() && token[at] == '.') {
    for (++at; at < token.size() && token[at] >= '0' && token[at] <= '9'; ++at) {
      if (!fraction_nonzero && token[at] == '0') ++leading_fraction_zeros;
      if (token[at] != '0') fraction_nonzero = true;
    }
  }
  long long exponent = 0;
  if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
    ++at;
    const bool negative = at < token.size() && token[at] == '-';
    if (at < token.size() && (token[at] == '-' || token[at] == '+')) ++at;
    for (; at < token.size(); ++at) {
      if (exponent < 1'000'000'000'000) exponent = exponent * 10 + (token[at] - '0');
    }
    if (negative) exponent = -exponent;
  }
  const bool integer_nonzero = !(integer_end - integer_begin == 1 && token[integer_begin] == '0');
  const long long first_digit_place = integer_nonzero
                                          ? static_cast<long long>(integer_end - integer_begin) - 1
                                          : -static_cast<long long>(leading_fraction_zeros) - 1;
  return first_digit_place + exponent >= 0;
}

// The decoded bytes of an accepted string, one at a time, up to its closing quote. Plain
// pointers: this runs inside sorts, where every call counts.
class DecodedBytes {
 public:
  // `at` is just after the opening quote; `end` bounds the text, which holds the closing quote.
  DecodedBytes(const char* at, const char* end) : at_(at), end_(end) {}

  // The next byte, or -1 at the end.
  int Next() {
    if (pending_at_ < pending_size_) return static_cast<unsigned char>(pending_[pending_at_++]);
    if (at_ == end_ || *at_ == '"') return -1;
    if (*at_ != '\\') return static_cast<unsigned char>(*at_++);
    const std::size_t length = json_scanner_detail::DecodeEscape(
        std::string_view(at_, static_cast<std::size_t>(end_ - at_)), 0, pending_, pending_size_);
    at_ += length;
    pending_at_ = 1;
    return static_cast<unsigned char>(pending_[0]);
  }

 private:
  const char* at_;
  const char* end_;
  char pending_[4] = {};
  std::size_t pending_size_ = 0;
  std::size_t pending_at_ = 0;
};

// The offset of the first byte at or after `at` that is not JSON white space.
std::size_t SkipJsonWhiteSpace(std::string_view text, std::size_t at) {
  while (at < text.size() &&
         (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) {
    ++at;
  }
  return at;
}

std::size_t DecodedJsonStringSize(std::string_view token) {
  std::size_t size = 0;
  DecodeJsonString(token, [&](std::string_view part) { size += part.size(); });
  return size;
}

// Compares two accepted strings that start just after their opening quotes.
int CompareAfterQuotes(const char* a, const char* a_end, const char* b, const char* b_end) {
  // Bytes without escapes stand for themselves: compare them as they are, and decode only
  // from the first escape or difference on.
  while (a != a_end && b != b_end && *a == *b && *a != '"' && *a != '\\') {
    ++a;
    ++b;
  }
  if (a != a_end && b != b_end) {
    if (*a == '"' && *b == '"') return 0;
    if (*a != '"' && *a != '\\' && *b != '"' && *b != '\\') {
      return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
    }
  }
  DecodedBytes left(a, a_end);
  DecodedBytes right(b, b_end);
  for (;;) {
    const int x = left.Next();
    const int y = right.Next();
    if (x != y) return x < y ? -1 : 1;
    if (x < 0) return 0;
  }
}

}  // namespace

std::size_t json_scanner_detail::DecodeEscape(std::string_view token, std::size_t at,
                                              char (&out)[4], std::size_t& size) {
  size = 1;
  switch (token[at + 1]) {
    case 'b': out[0] = '\b'; return 2;
    case 'f': out[0] = '\f'; return 2;
    case 'n': out[0] = '\n'; return 2;
    case 'r': out[0] = '\r'; return 2;
    case 't': out[0] = '\t'; return 2;
    case 'u': break;
    default: out[0] = token[at + 1]; return 2;  // '"', '\\' or '/'
  }
  char32_t code_point = static_cast<char32_t>(ReadHex4(token, at + 2).code_point);
  std::size_t length = 6;
  if (code_point >= 0xD800 && code_point <= 0xDBFF) {
    const auto low = static_cast<char32_t>(ReadHex4(token, at + 8).code_point);
    code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
    length = 12;
  }
  size = EncodeUtf8(code_point, out);
  return length;
}

JsonToken ScanJsonToken(std::string_view text, std::size_t at) {
  at = SkipJsonWhiteSpace(text, at);
  if (at == text.size() || text[at] == '\0') return Token(JsonTokenKind::kEnd, at, at);
  switch (text[at]) {
    case '[': return Token(JsonTokenKind::kBeginArray, at, at + 1);
    case ']': return Token(JsonTokenKind::kEndArray, at, at + 1);
    case '{': return Token(JsonTokenKind::kBeginObject, at, at + 1);
    case '}': return Token(JsonTokenKind::kEndObject, at, at + 1);
    case ':': return Token(JsonTokenKind::kNameSeparator, at, at + 1);
    case ',': return Token(JsonTokenKind::kValueSeparator, at, at + 1);
    case 't': return ScanLiteral(text, at, "true", JsonTokenKind::kTrue);
    case 'f': return ScanLiteral(text, at, "false", JsonTokenKind::kFalse);
    case 'n': return ScanLiteral(text, at, "null", JsonTokenKind::kNull);
    case '"': return ScanString(text, at);
    // A number starts with a sign or a digit.
    // clang-format off
    case '-': case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      // clang-format on
      return ScanNumber(text, at);
    default: return Invalid(at, at, kInvalidLiteral);
  }
}

std::string_view JsonTokenName(JsonTokenKind kind) {
  switch (kind) {
    case JsonTokenKind::kBeginArray: return "'['";
    case JsonTokenKind::kEndArray: return "']'";
    case JsonTokenKind::kBeginObject: return "'{'";
    case JsonTokenKind::kEndObject: return "'}'";
    case JsonTokenKind::kNameSeparator: return "':'";
    case JsonTokenKind::kValueSeparator: return "','";
    case JsonTokenKind::kTrue: return "true literal";
    case JsonTokenKind::kFalse: return "false literal";
    case JsonTokenKind::kNull: return "null literal";
    case JsonTokenKind::kString: return "string literal";
    case JsonTokenKind::kNumber: return "number literal";
    case JsonTokenKind::kEnd: return "end of input";
    case JsonTokenKind::kInvalid: break;
  }
  return "invalid token";
}

bool ReadJsonNumber(std::string_view token, JsonNumberForm form, JsonNumber& value) {
  const char* const first = token.data();
  const char* const last = token.data() + token.size();
  // An integer that does not fit 64 bits is read as a double.
  if (form == JsonNumberForm::kUnsigned) {
    std::uint64_t number = 0;
    if (std::from_chars(first, last, number).ec == std::errc()) {
      value = number;
      return true;
    }
  } else if (form == JsonNumberForm::kSigned) {
    std::int64_t number = 0;
    if (std::from_chars(first, last, number).ec == std::errc()) {
      value = number;
      return true;
    }
  }
  // Correctly rounded, from the text itself: no copy, whatever the number's length.
  double number = 0;
  if (std::from_chars(first, last, number).ec == std::errc()) {
    value = number;
    return true;
  }
  if (TooLarge(token)) return false;
  value = token.starts_with('-') ? -0.0 : 0.0;  // below the smallest double: zero, signed
  return true;
}

std::string DecodeJsonString(std::string_view token) {
  std::string value;
  value.reserve(DecodedJsonStringSize(token));
  DecodeJsonString(token, [&](std::string_view part) { value.append(part); });
  return value;
}

int CompareJsonStringsIn(std::string_view text, std::size_t a, std::size_t b) {
  const char* const end = text.data() + text.size();
  return CompareAfterQuotes(text.data() + a + 1, end, text.data() + b + 1, end);
}

bool JsonStringEquals(std::string_view token, std::string_view text) {
  DecodedBytes bytes(token.data() + 1, token.data() + token.size());
  for (const char c : text) {
    if (bytes.Next() != static_cast<unsigned char>(c)) return false;
  }
  return bytes.Next() < 0;
}
