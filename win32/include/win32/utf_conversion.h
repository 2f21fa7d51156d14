#pragma once
// UTF-8 and UTF-16 text, converted by the system (MultiByteToWideChar, WideCharToMultiByte).
// The strict conversions refuse any input that is not valid: a malformed, truncated or
// overlong sequence, an encoded surrogate, a lone or swapped surrogate. The lossy ones put
// U+FFFD in the place of each invalid part, as the system groups them. Both keep embedded
// NULs; empty gives empty.

#include <windows.h>

#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace win32 {
namespace detail {

// The system converts at most INT_MAX units per call. A longer text goes in pieces, each
// ending where a character ends, so that where the pieces meet changes nothing.
constexpr std::size_t kLongestPiece = INT_MAX;

// The length of the next piece of at most `limit` bytes (limit >= 4): it never ends before a
// continuation byte that may belong to its last character. A run of more than three
// continuation bytes is invalid wherever it is cut.
inline std::size_t Utf8PieceLength(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  for (std::size_t back = 0; back <= 3 && back < limit; ++back) {
    if ((static_cast<unsigned char>(text[limit - back]) & 0xC0) != 0x80) return limit - back;
  }
  return limit;
}

// The length of the next piece of at most `limit` units (limit >= 2): a surrogate pair
// stays whole.
inline std::size_t Utf16PieceLength(std::wstring_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  const wchar_t last = text[limit - 1];
  return last >= 0xD800 && last <= 0xDBFF ? limit - 1 : limit;
}

// Converts `text` piece by piece with convert(input, size, output, capacity), which is the
// system's call: asked with no output first for the size it needs, then to write it.
template <typename Converted, typename Text, typename PieceLength, typename Convert>
std::optional<Converted> ConvertInPieces(Text text, std::size_t limit, PieceLength piece_length,
                                         Convert convert) {
  Converted converted;
  while (!text.empty()) {
    const std::size_t length = piece_length(text, limit);
    const int size = static_cast<int>(length);
    const int needed = convert(text.data(), size, nullptr, 0);
    if (needed <= 0) return std::nullopt;
    const std::size_t start = converted.size();
    converted.resize(start + static_cast<std::size_t>(needed));
    if (convert(text.data(), size, converted.data() + start, needed) != needed) return std::nullopt;
    text.remove_prefix(length);
  }
  return converted;
}

inline std::optional<std::wstring> Utf8ToUtf16(std::string_view text, DWORD flags,
                                               std::size_t limit) {
  return ConvertInPieces<std::wstring>(
      text, limit, Utf8PieceLength, [flags](const char* in, int size, wchar_t* out, int capacity) {
        return ::MultiByteToWideChar(CP_UTF8, flags, in, size, out, capacity);
      });
}

inline std::optional<std::string> Utf16ToUtf8(std::wstring_view text, DWORD flags,
                                              std::size_t limit) {
  return ConvertInPieces<std::string>(
      text, limit, Utf16PieceLength, [flags](const wchar_t* in, int size, char* out, int capacity) {
        return ::WideCharToMultiByte(CP_UTF8, flags, in, size, out, capacity, nullptr, nullptr);
      });
}

}  // namespace detail

// `utf8` as UTF-16; nothing when it is not valid UTF-8.
inline std::optional<std::wstring> Utf8ToUtf16(std::string_view utf8) {
  return detail::Utf8ToUtf16(utf8, MB_ERR_INVALID_CHARS, detail::kLongestPiece);
}

// `utf8` as UTF-16, with U+FFFD for what is not valid UTF-8. (Asked with no flag, the system
// refuses no input.)
inline std::wstring Utf8ToUtf16Lossy(std::string_view utf8) {
  return detail::Utf8ToUtf16(utf8, 0, detail::kLongestPiece).value_or(std::wstring());
}

// `utf16` as UTF-8; nothing when it is not valid UTF-16.
inline std::optional<std::string> Utf16ToUtf8(std::wstring_view utf16) {
  return detail::Utf16ToUtf8(utf16, WC_ERR_INVALID_CHARS, detail::kLongestPiece);
}

// `utf16` as UTF-8, with U+FFFD for each lone surrogate.
inline std::string Utf16ToUtf8Lossy(std::wstring_view utf16) {
  return detail::Utf16ToUtf8(utf16, 0, detail::kLongestPiece).value_or(std::string());
}

}  // namespace win32
