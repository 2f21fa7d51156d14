#pragma once
// The bridge's one home of the UTF-8 rules: the strict decoder of one character and the encoder
// of one code point. The text checks, the conversions and the JSON scanner all go through them.

#include <cstddef>
#include <string_view>

// What the strict decoder finds at one byte: a character, or where the bytes stop being UTF-8
// (overlong forms, surrogates and anything past U+10FFFF are not UTF-8).
struct Utf8Char {
  bool valid;
  // valid: the bytes of the character. Otherwise the bytes of the maximal invalid part (the
  // longest start of some valid sequence, at least one byte), or 0 when the text ends inside
  // a sequence that was right so far.
  std::size_t length;
  char32_t code_point;  // valid only
  // Not valid: the offset of the byte where the text stops being UTF-8: the lead byte when it
  // leads nothing, the first continuation byte out of its range, or the text's end.
  std::size_t stop;
};

// The character at `bytes[at]` (at < bytes.size()). Inline: the checks of long lines call it
// for every character that is not ASCII.
inline Utf8Char DecodeUtf8At(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {true, 1, lead, 0};
  std::size_t need;
  char32_t code_point;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return {false, 1, 0, at};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (at + k >= bytes.size()) return {false, 0, 0, bytes.size()};
    const unsigned char next = byte(at + k);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
      return {false, k, 0, at + k};
    }
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return {true, need + 1, code_point, 0};
}

// Writes the UTF-8 bytes of `code_point` (a Unicode scalar value) to `out`; returns how many.
inline std::size_t EncodeUtf8(char32_t code_point, char (&out)[4]) {
  if (code_point < 0x80) {
    out[0] = static_cast<char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code_point >> 6));
    out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code_point >> 12));
    out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code_point >> 18));
  out[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code_point & 0x3F));
  return 4;
}
