#pragma once
// Checks and independent references for the bridge's fuzz targets. The references are written
// the plain way, straight from the definitions, so that a target compares the bridge's code
// against something that shares none of its shortcuts.

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json_reference.h"

// Ends the run with the failed condition and what the target adds about the input.
#define FUZZ_CHECK(condition, detail)                                                   \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "fuzz check failed: %s\n  %s\n", #condition,                  \
                   std::string(detail).c_str());                                         \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace reference {

// Text shown in a failure report: every byte outside printable ASCII as \xNN.
inline std::string Printable(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    }
  }
  return out;
}

// The text cut after each line feed; the last piece may lack one.
inline std::vector<std::string> SplitAfterLineFeeds(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    const auto newline = text.find('\n', from);
    const std::size_t end = newline == std::string::npos ? text.size() : newline + 1;
    lines.push_back(text.substr(from, end - from));
    from = end;
  }
  return lines;
}

// ---- UTF-8, from the definition: a well-formed sequence is the shortest encoding of a
// Unicode scalar value; an ill-formed part is replaced per maximal subpart (the longest
// start of the bytes that some well-formed sequence begins with, at least one byte).

inline std::size_t EncodedLength(char32_t cp) {
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

inline std::string EncodeUtf8(char32_t cp) {
  std::string out;
  const std::size_t length = EncodedLength(cp);
  if (length == 1) return std::string(1, static_cast<char>(cp));
  static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  out += static_cast<char>(kLead[length] | (cp >> (6 * (length - 1))));
  for (std::size_t k = length - 1; k-- > 0;) out += static_cast<char>(0x80 | ((cp >> (6 * k)) & 0x3F));
  return out;
}

// The scalar value `bytes` encodes, when it is exactly one well-formed sequence.
inline std::optional<char32_t> WellFormed(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > 4) return std::nullopt;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  char32_t cp = 0;
  if (bytes.size() == 1) {
    if (byte(0) >= 0x80) return std::nullopt;
    return byte(0);
  }
  // The lead byte starts with as many 1 bits as the sequence has bytes, then a 0.
  const unsigned n = static_cast<unsigned>(bytes.size());
  if ((byte(0) >> (7 - n)) != (((1u << n) - 1) << 1)) return std::nullopt;
  cp = byte(0) & (0x7Fu >> n);
  for (std::size_t k = 1; k < bytes.size(); ++k) {
    if ((byte(k) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(k) & 0x3F);
  }
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  if (EncodedLength(cp) != bytes.size()) return std::nullopt;
  return cp;
}

// Whether some well-formed sequence starts with `prefix`.
inline bool Viable(std::string_view prefix) {
  if (WellFormed(prefix)) return true;
  for (std::size_t length = prefix.size() + 1; length <= 4; ++length) {
    for (int second = 0x80; second <= 0xBF; ++second) {
      std::string candidate(prefix);
      if (candidate.size() == 1) candidate += static_cast<char>(second);
      candidate.resize(length, '\x80');
      if (WellFormed(candidate)) return true;
      if (prefix.size() != 1) break;  // only the second byte has limits of its own
    }
  }
  return false;
}

struct Utf8Reading {
  std::vector<char32_t> code_points;  // U+FFFD for each maximal ill-formed part
  bool valid = true;
  std::size_t first_bad = 0;          // where the first ill-formed part starts
  std::size_t first_bad_length = 0;   // its length; 0 when the input ends inside a sequence
};

inline Utf8Reading ReadUtf8(std::string_view bytes) {
  Utf8Reading reading;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t taken = 0;
    for (std::size_t length = 1; length <= 4 && i + length <= bytes.size(); ++length) {
      if (const auto cp = WellFormed(bytes.substr(i, length))) {
        reading.code_points.push_back(*cp);
        taken = length;
        break;
      }
    }
    if (taken > 0) {
      i += taken;
      continue;
    }
    std::size_t part = 1;
    while (part < 4 && i + part < bytes.size() && Viable(bytes.substr(i, part + 1))) ++part;
    const bool runs_to_end = i + part == bytes.size() && Viable(bytes.substr(i, part));
    if (reading.valid) {
      reading.valid = false;
      reading.first_bad = i;
      reading.first_bad_length = runs_to_end ? 0 : part;
    }
    reading.code_points.push_back(0xFFFD);
    i += part;
  }
  return reading;
}

inline std::string EncodeUtf8(const std::vector<char32_t>& code_points) {
  std::string out;
  for (const char32_t cp : code_points) out += EncodeUtf8(cp);
  return out;
}

// `bytes` with each maximal ill-formed part as U+FFFD.
inline std::string LossyUtf8(std::string_view bytes) { return EncodeUtf8(ReadUtf8(bytes).code_points); }

// Unicode's White_Space property.
inline bool IsWhiteSpace(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// Text of `bytes` with ill-formed parts as U+FFFD and white space trimmed at both ends.
inline std::string LossyTrimmed(std::string_view bytes) {
  std::vector<char32_t> cps = ReadUtf8(bytes).code_points;
  std::size_t begin = 0, end = cps.size();
  while (begin < end && IsWhiteSpace(cps[begin])) ++begin;
  while (end > begin && IsWhiteSpace(cps[end - 1])) --end;
  return EncodeUtf8(std::vector<char32_t>(cps.begin() + static_cast<std::ptrdiff_t>(begin),
                                          cps.begin() + static_cast<std::ptrdiff_t>(end)));
}

// ---- URI references, resolved as RFC 3986 section 5.2 has it (strict), step by step.

// The target of `reference` resolved against the absolute URI `base`.
std::string ResolveUriReference(std::string_view base, std::string_view reference);

// ---- JSON, through the library's own parser (fuzz_support.cpp, compiled once for all
// targets; the tree parser's references, shared with the unit tables, in
// tests/support/json_reference.h).

// Why a text is refused under the bridge's rules, as the bridge words it: "{problem} at line
// {line} column {column}", from the library's own parser and its own messages; nothing when
// the text is acceptable.
std::optional<std::string> JsonRefusal(std::string_view text);

// Every problem a refusal may name, without its position.
const std::vector<std::string>& RefusalProblems();

// Whether four bytes may stand in a refusal made only of the bridge's fixed phrases and
// numbers: a window of the input that a refusal shows and that is not one of these came from
// the input.
bool MayStandInRefusal(std::string_view window);

// `text` with each number that follows one of `labels` (such as "line ") written as '#'.
std::string WithoutNumbersAfter(std::string_view text, const std::vector<std::string_view>& labels);

}  // namespace reference
