// Reading request lines through the 8 KiB buffer, trimming their ends, writing message lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "line_reader.h"
#include "message_output.h"
#include "support/fake_bridge_io.h"

namespace {

// Collects lines until ReadLine succeeds without a value, which marks the end of input. A blank
// line still arrives as "\n", so it does not stop the loop. An error fails the test but returns
// the lines read so far.
std::vector<std::string> ReadAll(LineReader& reader) {
  std::vector<std::string> lines;
  for (;;) {
    auto line = reader.ReadLine();
    EXPECT_TRUE(line.ok());
    if (!line.ok() || !line.value()) return lines;
    lines.push_back(*line.value());
  }
}

TEST(LineReaderTest, SplitsAfterEachLineFeedWhateverThePieces) {
  // Longer than three full buffers and not a multiple of one, so the line has to be gathered over
  // several reads.
  const std::string big(3 * LineReader::kBufferSize + 17, 'x');
  const std::string input = "a\r\n\n" + big + "\n\r\rlast";
  // One-byte pieces part "\r" from its "\n"; the largest piece exceeds the whole input.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
    ChunkedSource source(input, piece);
    LineReader reader(source);
    // Line ends stay on the lines, a lone "\r" does not split, and the last line comes back
    // although no line feed closes it.
    EXPECT_EQ(ReadAll(reader),
              (std::vector<std::string>{"a\r\n", "\n", big + "\n", "\r\rlast"}))
        << "piece " << piece;
    EXPECT_LE(source.max_request(), LineReader::kBufferSize);
  }
}

TEST(LineReaderTest, LineOfSeveralMebibytesComesBackWholeAndInOrder) {
  // Numbered groups of eight bytes: a piece lost, repeated or moved while the line is
  // gathered shows at once.
  std::string long_line;
  // 2.5 MiB is 2,621,440 bytes, so 327,680 groups, the last being "0004ffff".
  for (int i = 0; long_line.size() < (5u << 20) / 2; ++i) {
    // Eight digits plus the terminating NUL, which the append below leaves out.
    char group[9];
    std::snprintf(group, sizeof group, "%08x", i);
    long_line += group;
  }
  long_line += "\r\n";
  for (const std::size_t piece : {LineReader::kBufferSize, std::size_t{3} << 20}) {
    ChunkedSource source(long_line + "next", piece);
    LineReader reader(source);
    const std::vector<std::string> lines = ReadAll(reader);
    ASSERT_EQ(lines.size(), 2u) << "piece " << piece;
    // Compared inside EXPECT_TRUE so that a mismatch reports a size instead of printing megabytes.
    EXPECT_TRUE(lines[0] == long_line) << "piece " << piece << ": " << lines[0].size() << " bytes";
    EXPECT_EQ(lines[1], "next");
  }
}

TEST(LineReaderTest, EmptyInputEndsAtOnceAndErrorsPassThrough) {
  ChunkedSource empty("", 10);
  LineReader empty_reader(empty);
  auto first = empty_reader.ReadLine();
  ASSERT_TRUE(first.ok());
  EXPECT_FALSE(first.value().has_value());

  // The error replaces the unfinished line: "partial" is not handed out as if it were complete.
  ChunkedSource failing("partial", 100, /*fail_at_end=*/true);
  LineReader failing_reader(failing);
  auto line = failing_reader.ReadLine();
  ASSERT_FALSE(line.ok());
  EXPECT_EQ(line.error().Full(), "The pipe is being closed. (os error 232)");
}

TEST(TrimLineEndTest, RemovesOnlyTrailingCarriageReturnsAndLineFeeds) {
  // The order of the trailing characters does not matter, while an inner "\r", spaces and tabs
  // stay.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{}\n", "{}"},          {"{}\r\n", "{}"},      {"{}\r\r\n", "{}"},   {"{}\n\r", "{}"},
      {"{}", "{}"},            {"\r\n\r", ""},        {"   \n", "   "},    {"\t{}\t\r\n", "\t{}\t"},
      {"a\rb\n", "a\rb"},      {"", ""},
  };
  for (const auto& [line, trimmed] : cases) EXPECT_EQ(TrimLineEnd(line), trimmed) << line;
}

TEST(WriteMessageLineTest, WritesBytesThenLineFeedAndFlushes) {
  // The body holding a NUL needs explicit lengths (3 and 4), as a plain literal would end at the
  // NUL.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"id":1})", "{\"id\":1}\n"},
      {"", "\n"},
      {"ends in CR\r", "ends in CR\r\n"},
      {std::string("\xFF\0x", 3), std::string("\xFF\0x\n", 4)},  // bytes are not examined
  };
  for (const auto& [body, written] : cases) {
    RecordingSink sink;
    ASSERT_TRUE(WriteMessageLine(sink, body).ok());
    EXPECT_EQ(sink.flushed, written);
    EXPECT_TRUE(sink.pending.empty());
  }
}

TEST(WriteMessageLineTest, RefusesALineFeedAnywhereAndWritesNothing) {
  // A line feed at the very end is refused too, not taken as the terminator.
  for (const std::string body : {"{\n}", "{}\n", "\n", "{}\r\n"}) {
    RecordingSink sink;
    const Status status = WriteMessageLine(sink, body);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().Full(),
              "response body contains raw newline \xE2\x80\x94 violates MCP stdio spec");
    // The refusal must precede all output, or a reader would receive part of a message.
    EXPECT_TRUE(sink.flushed.empty() && sink.pending.empty());
  }
}

TEST(WriteMessageLineTest, OutputErrorIsReturned) {
  RecordingSink sink;
  sink.fail_writes = true;
  const Status status = WriteMessageLine(sink, "{}");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().Full(), "The pipe has been ended. (os error 109)");
}

}  // namespace
