// The bridge's UTF-8 check, lossy decoding, white-space trimming and UTF-16 conversions against
// a reference decoder written from the definitions.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "unicode_text.h"

namespace {

// Checks the bridge's text functions on the same bytes read in two ways, as UTF-8 and as UTF-16
// code units, each against a result worked out separately. The two checks share no state. Where
// the input is malformed, strict functions must report it and lossy ones must still give the
// reference's text.
void CheckUtf8(std::string_view bytes) {
  const reference::Utf8Reading expected = reference::ReadUtf8(bytes);
  const std::string shown = reference::Printable(bytes);

  const auto problem = FindUtf8Problem(bytes);
  FUZZ_CHECK(problem.has_value() == !expected.valid, shown);
  FUZZ_CHECK(IsValidUtf8(bytes) == expected.valid, shown);
  if (problem) {
    FUZZ_CHECK(problem->index == expected.first_bad, shown);
    FUZZ_CHECK(problem->length == expected.first_bad_length, shown);
  }

  const std::string text = reference::LossyUtf8(bytes);
  // Starts non-empty to show that decoding appends and keeps what was there.
  std::string appended = "backend: ";
  AppendUtf8Lossy(appended, bytes);
  FUZZ_CHECK(appended == "backend: " + text, shown);
  FUZZ_CHECK(IsValidUtf8(text), shown);
  if (expected.valid) FUZZ_CHECK(text == bytes, shown);

  FUZZ_CHECK(std::string(TrimUnicodeWhitespace(text)) == reference::LossyTrimmed(bytes), shown);
}

// The bytes read as UTF-16 code units, two bytes each, low byte first.
void CheckUtf16(std::string_view bytes) {
  std::u16string units;
  // An odd last byte is dropped: five bytes give two units, and 0x41 0x00 gives 0x0041.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  std::vector<char32_t> code_points;
  bool paired_everywhere = true;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      code_points.push_back(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (high || low) {
      // Only the lone surrogate is replaced, so 0xD800 0xD83D 0xDE00 gives 0xFFFD and then
      // 0x1F600.
      paired_everywhere = false;
      code_points.push_back(0xFFFD);
    } else {
      code_points.push_back(unit);
    }
  }
  const std::string expected = reference::EncodeUtf8(code_points);
  const std::string shown = reference::Printable(bytes);

  const auto strict = Utf16ToUtf8(units);
  // One unpaired surrogate anywhere must make the strict conversion give nothing, while the lossy
  // one is compared in both cases.
  FUZZ_CHECK(strict.has_value() == paired_everywhere, shown);
  if (strict) FUZZ_CHECK(*strict == expected, shown);
  FUZZ_CHECK(Utf16ToUtf8Lossy(units) == expected, shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckUtf8(bytes);
  CheckUtf16(bytes);
  return 0;
}
