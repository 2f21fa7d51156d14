#include "unicode_text.h"

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// One step of the strict decoder: the code point at `bytes[i]` and its length, or the
// length of the maximal invalid part (0 when the input ends inside a sequence).
struct DecodeStep {
  bool valid;
  std::size_t length;
  char32_t code_point;
};

DecodeStep DecodeAt(std::string_view bytes, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {true, 1, lead};
  std::size_t need;
  char32_t cp;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return {false, 1, 0};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= bytes.size()) return {false, 0, 0};
    const unsigned char next = byte(i + k);
    const unsigned char min = k == 1 ? low : 0x80, max = k == 1 ? high : 0xBF;
    if (next < min || next > max) return {false, k, 0};
    cp = (cp << 6) | (next & 0x3F);
  }
  return {true, need + 1, cp};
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
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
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
  return *ConvertUtf16(text, char32_t{0xFFFD});
}

std::string Utf8Problem::Message() const {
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
    const DecodeStep step = DecodeAt(bytes, i);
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
    const DecodeStep step = DecodeAt(bytes, i);
    if (step.valid) {
      i += step.length;
      continue;
    }
    append(bytes.substr(run, i - run));
    append("\xEF\xBF\xBD");
    i += step.length == 0 ? bytes.size() - i : step.length;
    run = i;
  }
  append(bytes.substr(run));
}

}  // namespace

void AppendUtf8Lossy(std::string& out, std::string_view bytes) {
  std::size_t size = 0;
  DecodeLossy(bytes, [&](std::string_view part) { size += part.size(); });
  out.reserve(out.size() + size);
  DecodeLossy(bytes, [&](std::string_view part) { out.append(part); });
}

std::string DecodeUtf8Lossy(std::string_view bytes) {
  std::string out;
  AppendUtf8Lossy(out, bytes);
  return out;
}

std::string_view TrimUnicodeWhitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const DecodeStep step = DecodeAt(text, begin);
    if (!step.valid || !IsUnicodeWhitespace(step.code_point)) break;
    begin += step.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the lead byte of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const DecodeStep step = DecodeAt(text, start);
    if (!step.valid || start + step.length != end || !IsUnicodeWhitespace(step.code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}
