/*
 * Converts UTF-16 to UTF-8, finds or replaces invalid UTF-8, and trims white space. Both UTF-16
 * conversions share one loop and differ only in what an unpaired surrogate does. The functions
 * that read UTF-8 step through it with DecodeUtf8At, whose reported length tells them how far to
 * move or that the text was cut short.
 */
#include "unicode_text.h"

#include "utf8_codec.h"

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t code_point) {
  char bytes[4];
  out.append(bytes, EncodeUtf8(code_point, bytes));
}

bool IsUnicodeWhitespace(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

}  // namespace

namespace {

// UTF-16 to UTF-8; an unpaired surrogate ends the conversion unless `replacement` stands for it.
std::optional<std::string> ConvertUtf16(std::u16string_view text,
                                        std::optional<char32_t> replacement) {
  std::string out;
  // A first guess that is exact for ASCII; other text makes the string grow.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // The bounds test comes before the look at the next unit, so a high surrogate at the very end
    // counts as unpaired.
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600. The extra step of `i` skips the low half.
      AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      if (!replacement) return std::nullopt;
      AppendUtf8(out, *replacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> Utf16ToUtf8(std::u16string_view text) {
  return ConvertUtf16(text, std::nullopt);
}

std::string Utf16ToUtf8Lossy(std::u16string_view text) {
  // With a replacement given, the conversion has no path that returns nothing, so the dereference
  // always finds a value.
  return *ConvertUtf16(text, char32_t{0xFFFD});
}

std::string Utf8Problem::Message() const {
  // The bytes E2 82 alone end inside a three-byte character and are reported as incomplete from
  // index 0; a lone FF is an invalid sequence of 1 bytes.
  if (length == 0) return "incomplete utf-8 byte sequence from index " + std::to_string(index);
  return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " +
         std::to_string(index);
}

std::optional<Utf8Problem> FindUtf8Problem(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // ASCII runs are the common case; skip them a byte at a time without decoding.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char step = DecodeUtf8At(bytes, i);
    if (!step.valid) return Utf8Problem{i, step.length};
    i += step.length;
  }
  return std::nullopt;
}

namespace {

// Calls `append(std::string_view)` with the text of `bytes`, each maximal invalid part replaced
// by U+FFFD.
template <class Append>
void DecodeLossy(std::string_view bytes, Append&& append) {
  std::size_t run = 0;  // start of the valid bytes not yet passed on
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char step = DecodeUtf8At(bytes, i);
    if (step.valid) {
      i += step.length;
      continue;
    }
    // Hands over the valid stretch before the bad bytes; it is empty when two bad parts are
    // adjacent.
    append(bytes.substr(run, i - run));
    append("\xEF\xBF\xBD");
    // Length 0 means the text ended inside a character, so all the remaining bytes become a single
    // U+FFFD. Adding the 0 itself would leave `i` in place and the loop would never end.
    i += step.length == 0 ? bytes.size() - i : step.length;
    run = i;
  }
  append(bytes.substr(run));
}

}  // namespace

void AppendUtf8Lossy(std::string& out, std::string_view bytes) {
  std::size_t size = 0;
  // The first pass only adds up sizes, so the second appends without growing the string again.
  DecodeLossy(bytes, [&](std::string_view part) { size += part.size(); });
  out.reserve(out.size() + size);
  DecodeLossy(bytes, [&](std::string_view part) { out.append(part); });
}

std::string_view TrimUnicodeWhitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Char step = DecodeUtf8At(text, begin);
    if (!step.valid || !IsUnicodeWhitespace(step.code_point)) break;
    begin += step.length;
  }
  std::size_t end = text.size();
  // Stopping at `begin` makes a text of nothing but white space come out empty.
  while (end > begin) {
    // Step back to the lead byte of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const Utf8Char step = DecodeUtf8At(text, start);
    // The character must end exactly at `end`. For a trailing U+3000 (E3 80 80) the scan lands on
    // E3, and length 3 matches; a stray continuation byte after a full character fails the test
    // and stops the trim.
    if (!step.valid || start + step.length != end || !IsUnicodeWhitespace(step.code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}
