#include "line_reader.h"

#include <cstring>

Result<std::optional<std::string>> LineReader::ReadLine() {
  std::string line;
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
    line.append(start, take);  // geometric growth of std::string keeps this linear
    begin_ += take;
    if (newline) break;
  }
  if (!read_any) return std::optional<std::string>();
  return std::optional<std::string>(std::move(line));
}

std::string_view TrimLineEnd(std::string_view line) {
  const auto last = line.find_last_not_of("\r\n");
  return last == std::string_view::npos ? std::string_view() : line.substr(0, last + 1);
}
