#pragma once
// Text conversions the bridge needs between the system's UTF-16, the wire's UTF-8 and what
// people read in error messages, on the rules of utf8_codec.h. Free of any platform header.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// UTF-16 to UTF-8, or nothing when the text holds an unpaired surrogate (not valid Unicode).
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);

// UTF-16 to UTF-8 with every unpaired surrogate shown as U+FFFD: text for people to read.
std::string Utf16ToUtf8Lossy(std::u16string_view text);

// Where a byte sequence stops being UTF-8, as the strict decoder sees it.
struct Utf8Problem {
  std::size_t index = 0;   // first byte of the bad sequence
  std::size_t length = 0;  // bytes of the invalid sequence; 0 when the input ends inside it
  std::string Message() const;
};

// Nothing when `bytes` is valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
std::optional<Utf8Problem> FindUtf8Problem(std::string_view bytes);
inline bool IsValidUtf8(std::string_view bytes) { return !FindUtf8Problem(bytes).has_value(); }

// Appends `bytes` to `out` as UTF-8, with every invalid sequence (each maximal invalid part)
// replaced by U+FFFD; the capacity of `out` grows once, by exactly what is needed.
void AppendUtf8Lossy(std::string& out, std::string_view bytes);

// `text` (valid UTF-8) without Unicode white space at either end.
std::string_view TrimUnicodeWhitespace(std::string_view text);
