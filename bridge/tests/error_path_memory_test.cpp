// What the relay holds in memory while it answers a line: the error reply of a failed forward
// costs at most about three times the larger of the data it handles (the line, the answer's
// body) and the reply it writes, whatever the shape of the line; a relayed answer about two
// times the line. Counted through operator new (support/allocation_meter), so the figures are
// the program's own, on any heap.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "bridge_config.h"
#include "error_reply.h"
#include "relay.h"
#include "store_plaintext.h"
#include "support/allocation_meter.h"
#include "support/fake_bridge_io.h"
#include "support/json_tree_reader.h"

namespace {

constexpr std::size_t kMiB = 1 << 20;
constexpr std::size_t kLineSize = 8 * kMiB;
// Bytes gathered in pieces of up to 1 MiB may hold that much unused room per buffer.
constexpr std::size_t kPieceSlack = 3 * kMiB;

// `head`, then `item` repeated without separators to about `size` bytes, then `tail`.
std::string Run(std::string_view head, std::string_view item, std::string_view tail,
                std::size_t size) {
  const std::size_t count = (size - head.size() - tail.size()) / item.size();
  std::string text(head);
  text.reserve(head.size() + count * item.size() + tail.size());
  text.append(item);
  // Doubling what is there already: a few long copies instead of millions of short ones.
  while (text.size() - head.size() < count * item.size()) {
    const std::size_t have = text.size() - head.size();
    text.append(text, head.size(), std::min(have, count * item.size() - have));
  }
  text.append(tail);
  return text;
}

// `levels` objects, each the value of the member "a" of the one around it, around `inner`;
// with `sibling`, each level also holds a member "0" after "a", so its members need reordering.
std::string DeepObjects(int levels, std::string_view inner, bool sibling) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "{\"a\":";
  text += inner;
  for (int i = 0; i < levels; ++i) text += sibling ? ",\"0\":0}" : "}";
  return text;
}

// A JSON text of about `size` bytes: `head`, then `item` repeated with commas, then `tail`.
std::string Filled(std::string_view head, std::string_view item, std::string_view tail,
                   std::size_t size) {
  std::string text(head);
  text.reserve(size + item.size() + tail.size() + 1);
  while (text.size() + item.size() + 1 + tail.size() < size) text.append(item).append(",");
  text.append(item).append(tail);
  return text;
}

// About `size` bytes of text with one invalid byte in every hundred.
std::string MostlyTextWithInvalidBytes(std::size_t size) {
  std::string body;
  body.reserve(size + 100);
  while (body.size() < size) body.append("backend said no; ").append(82, 'x').append("\xFF");
  return body;
}

struct MemoryCase {
  const char* name;
  std::function<std::string()> line;
  std::function<ScriptedAnswer()> answer;
  // The most the relay may hold at once beyond the input it was given, in multiples of the
  // larger of the data it handles and the reply it writes.
  double bound;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

const BridgeConfig kConfig{"http://127.0.0.1:1/api/v1/mcp", "http://127.0.0.1:1/api/v1/status", "t"};

class ErrorPathMemoryTest : public testing::TestWithParam<MemoryCase> {};

TEST_P(ErrorPathMemoryTest, StaysWithinItsBound) {
  const MemoryCase& c = GetParam();
  const std::string line = c.line();
  ChunkedSource input(line, 1 << 16);
  RecordingSink output(/*keep=*/false);
  std::size_t body_size = 0;
  ScriptedHttpClient http([&](const HttpRequest&) {
    ScriptedAnswer answer = c.answer();
    body_size = answer.body.size();
    return answer;
  });

  std::size_t growth = 0;
  {
    const PeakGrowth peak;
    ASSERT_TRUE(RunRelay(kConfig, input, output, http).ok());
    growth = peak.Bytes();
  }

  const std::size_t reply = output.flushed_size;
  ASSERT_GT(reply, 1u);
  const double handled = static_cast<double>(std::max({line.size(), body_size, reply}));
  EXPECT_LE(static_cast<double>(growth), c.bound * handled + kPieceSlack)
      << "held " << growth << " bytes at most for a line of " << line.size() << ", a body of "
      << body_size << " and a reply of " << reply;
}

ScriptedAnswer Status(int status, std::string body) {
  ScriptedAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

ScriptedAnswer TransportFailure() {
  ScriptedAnswer answer;
  answer.transport_error = "http://127.0.0.1:1/api/v1/mcp: Connection Failed";
  return answer;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ErrorPathMemoryTest,
    testing::Values(
        MemoryCase{"BatchOfZeros", [] { return Filled("[", "0", "]", kLineSize); },
                   [] { return Status(500, "boom"); }, 3},
        MemoryCase{"FlatArrayOfObjects",
                   [] { return Filled(R"({"id":1,"params":[)", R"({"a":[]})", "]}", kLineSize); },
                   [] { return TransportFailure(); }, 3},
        MemoryCase{"DeepNesting",
                   [] {
                     const std::string deep = std::string(125, '[') + "0" + std::string(125, ']');
                     return Filled(R"({"id":2,"params":[)", deep, "]}", kLineSize);
                   },
                   [] { return Status(404, ""); }, 3},
        MemoryCase{"IdIsAWideArray", [] { return Filled(R"({"id":[)", "0", "]}", kLineSize); },
                   [] { return TransportFailure(); }, 3},
        MemoryCase{"IdIsAnObjectOfWideMembers",
                   [] {
                     return Filled(R"({"id":{"b":[)", "1.5", R"(],"a":"x"},"id2":0})", kLineSize);
                   },
                   [] { return Status(500, "no"); }, 3},
        MemoryCase{"BodyWithInvalidBytes", [] { return std::string(R"({"id":3})"); },
                   [] { return Status(500, MostlyTextWithInvalidBytes(kLineSize)); }, 3},
        MemoryCase{"BodyAllInvalid", [] { return std::string(R"({"id":4})"); },
                   [] { return Status(502, std::string(kLineSize / 2, '\xC0')); }, 3},
        MemoryCase{"BodyAllWhiteSpace", [] { return std::string(R"({"id":5})"); },
                   [] { return Status(503, std::string(kLineSize, ' ')); }, 3},
        // Refused at the end of one long token: the reader keeps no copy of what it read.
        MemoryCase{"StringOfUnterminatedEscapes",
                   [] { return Run(R"({"id":1,"p":")", R"(\n)", "", kLineSize); },
                   [] { return TransportFailure(); }, 3},
        MemoryCase{"StringEndingInAControlByte",
                   [] { return Run(R"({"id":1,"p":")", "x", "\x01\"}", kLineSize); },
                   [] { return TransportFailure(); }, 3},
        MemoryCase{"IntegerOutOfRange", [] { return Run(R"({"id":1,"p":)", "7", "}", kLineSize); },
                   [] { return TransportFailure(); }, 3},
        // Ids whose objects must be sorted or thinned out: the reply costs about its own size.
        MemoryCase{"IdOfManyMembers",
                   [] {
                     std::string members = R"({"id":{)";
                     for (int i = 0; members.size() < kLineSize; ++i) {
                       members += "\"" + std::to_string(i) + "\":0,";
                     }
                     return members + R"("":0}})";
                   },
                   [] { return TransportFailure(); }, 3},
        MemoryCase{"IdOfDuplicateMembers",
                   [] { return Filled(R"({"id":{)", R"("a":0)", "}}", kLineSize); },
                   [] { return Status(500, "no"); }, 3},
        MemoryCase{"IdOfSmallUnsortedObjects",
                   [] { return Filled(R"({"id":[)", R"({"b":0,"a":0})", "]}", kLineSize); },
                   [] { return TransportFailure(); }, 3},
        MemoryCase{"IdOfDeepObjectsAroundALongString",
                   [] {
                     return R"({"id":)" +
                            DeepObjects(125, "\"" + std::string(kLineSize, 'x') + "\"", false) + "}";
                   },
                   [] { return TransportFailure(); }, 3},
        MemoryCase{"IdOfDeepUnsortedObjectsAroundALongString",
                   [] {
                     return R"({"id":)" +
                            DeepObjects(125, "\"" + std::string(kLineSize, 'x') + "\"", true) + "}";
                   },
                   [] { return TransportFailure(); }, 3},
        // A relayed answer: the line and its answer, nothing more.
        MemoryCase{"RelayedEcho", [] { return Filled(R"({"id":6,"p":[)", "7", "]}", kLineSize); },
                   [] { return Status(200, Filled(R"({"id":6,"r":[)", "7", "]}", kLineSize)); },
                   2}),
    [](const auto& info) { return std::string(info.param.name); });

// The readers on their own: a refused text costs no copy of the token it was refused in, and
// the store's token is read without a tree of the plaintext.
struct ReaderCase {
  const char* name;
  std::function<std::string()> text;
  bool (*read)(std::string_view text);  // whether the text was taken
  bool taken;
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

bool Parse(std::string_view text) { return ParseJsonText(text).ok(); }
bool ReadToken(std::string_view text) { return TokenFromStorePlaintext(text, "agent-api-token").ok(); }

class ReaderMemoryTest : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderMemoryTest, StaysWithinItsBound) {
  const ReaderCase& c = GetParam();
  const std::string text = c.text();
  std::size_t growth = 0;
  {
    const PeakGrowth peak;
    EXPECT_EQ(c.read(text), c.taken);
    growth = peak.Bytes();
  }
  EXPECT_LE(static_cast<double>(growth), 3.0 * static_cast<double>(text.size()) + kPieceSlack)
      << "held " << growth << " bytes at most for a text of " << text.size();
}

std::string UnterminatedEscapes() { return Run(R"({"p":")", R"(\n)", "", kLineSize); }
std::string EndingInAControlByte() { return Run(R"({"p":")", "x", "\x01\"}", kLineSize); }
std::string IntegerOutOfRange() { return Run(R"({"p":)", "7", "}", kLineSize); }

INSTANTIATE_TEST_SUITE_P(
    Texts, ReaderMemoryTest,
    testing::Values(
        ReaderCase{"ParseStringOfUnterminatedEscapes", UnterminatedEscapes, Parse, false},
        ReaderCase{"ParseStringEndingInAControlByte", EndingInAControlByte, Parse, false},
        ReaderCase{"ParseIntegerOutOfRange", IntegerOutOfRange, Parse, false},
        ReaderCase{"StoreStringOfUnterminatedEscapes", UnterminatedEscapes, ReadToken, false},
        ReaderCase{"StoreStringEndingInAControlByte", EndingInAControlByte, ReadToken, false},
        ReaderCase{"StoreIntegerOutOfRange", IntegerOutOfRange, ReadToken, false},
        ReaderCase{"StoreOfEmptyObjects",
                   [] { return Filled(R"({"agent-api-token":"t","a":[)", "{}", "]}", kLineSize); },
                   ReadToken, true},
        ReaderCase{"StoreOfManyMembers",
                   [] { return Filled(R"({"agent-api-token":"t",)", R"("a":{})", "}", kLineSize); },
                   ReadToken, true},
        ReaderCase{"StoreOfDeepObjects",
                   [] { return Filled("[", DeepObjects(120, "{}", false), "]", kLineSize); }, ReadToken,
                   false},
        ReaderCase{"StoreOfALongToken",
                   [] { return R"({"agent-api-token":")" + std::string(kLineSize, 't') + "\"}"; },
                   ReadToken, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
