#pragma once
// Splits standard input into lines through a fixed 8 KiB buffer; a line may be of any length.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "byte_stream.h"

class LineReader {
 public:
  static constexpr std::size_t kBufferSize = 8 * 1024;

  explicit LineReader(ByteSource& source) : source_(source) {}

  // The bytes up to and including the next line feed, or up to the end of input;
  // nothing once input has ended.
  Result<std::optional<std::string>> ReadLine();

 private:
  ByteSource& source_;
  std::array<char, kBufferSize> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// The line without every trailing carriage return and line feed; nothing else is removed.
std::string_view TrimLineEnd(std::string_view line);
