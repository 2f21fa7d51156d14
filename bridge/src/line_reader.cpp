#include "line_reader.h"

#include <cstring>

#include "piece_buffer.h"

Result<std::optional<std::string>> LineReader::ReadLine() {
  // A line that ends within the buffer is taken in one copy; a longer one is gathered in pieces
  // and joined once, so that it costs about its own size in memory.
  PieceBuffer pieces;
  bool read_any = false;
  for (;;) {
    if (begin_ == end_) {
      auto filled = source_.Read(buffer_.data(), buffer_.size());
      if (!filled) return filled.error();
      if (filled.value() == 0) break;
      begin_ = 0;
      end_ = filled.value();
    }
    read_any = true;
    const char* start = buffer_.data() + begin_;
    const auto* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    const std::size_t take = newline ? (newline - start) + 1 : end_ - begin_;
    begin_ += take;
    if (newline && pieces.size() == 0) return std::optional<std::string>(std::string(start, take));
    pieces.Append(std::string_view(start, take));
    if (newline) break;
  }
  if (!read_any) return std::optional<std::string>();
  return std::optional<std::string>(pieces.Join());
}

std::string_view TrimLineEnd(std::string_view line) {
  const auto last = line.find_last_not_of("\r\n");
  return last == std::string_view::npos ? std::string_view() : line.substr(0, last + 1);
}
