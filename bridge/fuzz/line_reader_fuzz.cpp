// The line reader under arbitrary chunking: the lines it gives are the input split after each
// line feed, whatever pieces the input arrives in, and it never asks for more than its buffer;
// each line, cut into its message and its end, gives back the input.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "line_reader.h"

namespace {

// Hands out the data in pieces of the sizes given, in turn.
class PiecewiseSource final : public ByteSource {
 public:
  PiecewiseSource(std::string data, std::vector<std::size_t> pieces, bool fail_at_end)
      : data_(std::move(data)), pieces_(std::move(pieces)), fail_at_end_(fail_at_end) {}

  Result<std::size_t> Read(char* buffer, std::size_t capacity) override {
    FUZZ_CHECK(capacity > 0 && capacity <= LineReader::kBufferSize, std::to_string(capacity));
    std::size_t n = std::min(capacity, data_.size() - at_);
    if (!pieces_.empty()) n = std::min(n, pieces_[turn_++ % pieces_.size()]);
    if (n == 0 && at_ < data_.size()) n = 1;  // a piece of 0 would read as the end
    if (n == 0 && fail_at_end_) return BridgeError("read failed");
    std::copy_n(data_.data() + at_, n, buffer);
    at_ += n;
    return n;
  }

 private:
  std::string data_;
  std::vector<std::size_t> pieces_;
  bool fail_at_end_;
  std::size_t at_ = 0;
  std::size_t turn_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::size_t> pieces(input.ConsumeIntegralInRange<std::size_t>(0, 8));
  for (std::size_t& piece : pieces) piece = input.ConsumeIntegralInRange<std::size_t>(0, 3 * LineReader::kBufferSize);
  const bool fail_at_end = input.ConsumeBool();
  // Long runs without a line feed: each byte of the input may stand for many.
  const std::size_t stretch = input.ConsumeIntegralInRange<std::size_t>(1, 64);
  std::string text;
  for (const char c : input.ConsumeRemainingBytesAsString()) text.append(c == '\n' ? 1 : stretch, c);

  std::vector<std::string> expected = reference::SplitAfterLineFeeds(text);

  PiecewiseSource source(text, pieces, fail_at_end);
  LineReader reader(source);
  std::vector<std::string> lines;
  for (;;) {
    auto line = reader.ReadLine();
    if (!line.ok()) {
      FUZZ_CHECK(fail_at_end && line.error().Full() == "read failed", line.error().Full());
      break;
    }
    if (!line.value()) {
      FUZZ_CHECK(!fail_at_end, "the end of input hid a read error");
      break;
    }
    lines.push_back(std::move(*line.value()));
  }
  // A failing end of input loses only the line that was still open.
  if (fail_at_end && !expected.empty() && expected.back().back() != '\n') expected.pop_back();
  FUZZ_CHECK(lines == expected, std::to_string(lines.size()) + " lines instead of " +
                                    std::to_string(expected.size()));

  // Each line is its message and its end: the message ends in neither a carriage return nor a
  // line feed, the end holds nothing else, and the two, line after line, give back the input
  // (up to a line that a failing end of input left open).
  std::string joined;
  for (const std::string& line : lines) {
    const std::string_view trimmed = TrimLineEnd(line);
    const std::string_view end = std::string_view(line).substr(std::min(trimmed.size(), line.size()));
    FUZZ_CHECK(end.find_first_not_of("\r\n") == std::string::npos, reference::Printable(line));
    FUZZ_CHECK(trimmed.empty() || (trimmed.back() != '\r' && trimmed.back() != '\n'), reference::Printable(line));
    joined.append(trimmed).append(end);
  }
  std::string whole = text;
  if (fail_at_end) whole.resize(whole.rfind('\n') == std::string::npos ? 0 : whole.rfind('\n') + 1);
  FUZZ_CHECK(joined == whole, reference::Printable(joined) + " instead of " + reference::Printable(whole));
  return 0;
}
