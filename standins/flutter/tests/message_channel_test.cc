// Plain message channels and the channel-buffer control messages through the engine, custom
// values on a channel, and handlers that keep their own state.
#include <flutter/basic_message_channel.h>
#include <flutter/method_channel.h>
#include <flutter/standard_message_codec.h>
#include <flutter/standard_method_codec.h>
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_test_support.h"

namespace engine_test {
namespace {

using flutter::EncodableList;
using flutter::EncodableValue;
using Bytes = std::vector<uint8_t>;

// Exchanges encoded messages between native channels and the application side of a running engine,
// in both directions. Each test gets its own engine from the EngineTest fixture. What native code
// sends is answered later, so those tests pump the message loop until a callback or a counter
// shows the result; the other direction goes through SendFromApplication, which returns the
// answer's bytes. Handlers belong to the messenger under a channel name, not to the channel object
// that set them, so they outlast it.
constexpr char kControlChannel[] = "dev.flutter/channel-buffers";

const flutter::StandardMessageCodec& MessageCodec() {
  return flutter::StandardMessageCodec::GetInstance();
}

// The codec returns a unique_ptr, so the bytes are copied out before that temporary is destroyed.
Bytes Encoded(const EncodableValue& value) { return *MessageCodec().EncodeMessage(value); }

class EngineTest : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps googletest from running the test body, so tests can use the
  // engine without checking it again.
  void SetUp() override {
    controller_ = MakeController(FixtureFolder());
    ASSERT_NE(controller_->view(), nullptr);
    id_ = EngineIdOf(*controller_);
  }

  flutter::BinaryMessenger* messenger() { return controller_->engine()->messenger(); }

  // Destroyed with the fixture, after the test body's locals. A handler that is still registered
  // then must not be called with references to them.
  std::unique_ptr<flutter::FlutterViewController> controller_;
  StandinEngineId id_ = 0;
};

// ---- BasicMessageChannel ------------------------------------------------------------------

using BasicMessageChannelTest = EngineTest;

TEST_F(BasicMessageChannelTest, SendReachesTheApplicationAndItsAnswerComesBack) {
  ApplicationChannel application(id_, "test/basic", Encoded(EncodableValue("seen")));
  flutter::BasicMessageChannel<> channel(messenger(), "test/basic", &MessageCodec());
  const EncodableValue note(EncodableList{EncodableValue("note"), EncodableValue(int32_t{4})});
  // Sent without a reply callback; it must still arrive, and ahead of the next message.
  channel.Send(note);
  std::optional<Bytes> answer;
  channel.Send(EncodableValue(2.5), [&answer](const uint8_t* reply, size_t reply_size) {
    answer = Bytes(reply, reply + reply_size);
  });
  EXPECT_FALSE(answer) << "answered inside the sending call";
  // ASSERT rather than EXPECT, since the lines below dereference the optional.
  ASSERT_TRUE(PumpUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, Encoded(EncodableValue("seen")));
  EXPECT_EQ(*MessageCodec().DecodeMessage(*answer), EncodableValue("seen"));
  EXPECT_EQ(application.messages(), (std::vector<Bytes>{Encoded(note), Encoded(EncodableValue(2.5))}));
}

TEST_F(BasicMessageChannelTest, SendWithoutAnyoneThereIsAnsweredEmpty) {
  flutter::BasicMessageChannel<> channel(messenger(), "nobody/listens", &MessageCodec());
  // The optional tells "not answered yet" from "answered with no bytes"; an empty vector alone
  // could not.
  std::optional<Bytes> answer;
  channel.Send(EncodableValue(true), [&answer](const uint8_t* reply, size_t reply_size) {
    answer = Bytes(reply, reply + reply_size);
  });
  ASSERT_TRUE(PumpUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(answer->empty());
}

TEST_F(BasicMessageChannelTest, HandlerGetsTheDecodedMessageAndItsReplyIsEncoded) {
  std::vector<EncodableValue> received;
  {
    // The channel ends with this block on purpose: the messages below are handled although no
    // channel object exists any more.
    flutter::BasicMessageChannel<> channel(messenger(), "test/basic", &MessageCodec());
    channel.SetMessageHandler([&received](const EncodableValue& message,
                                          const flutter::MessageReply<EncodableValue>& reply) {
      received.push_back(message);
      reply(EncodableValue(EncodableList{message, EncodableValue("back")}));
    });
  }  // the handler stays with the messenger
  const EncodableValue ping(std::string("ping"));
  EXPECT_EQ(SendFromApplication(id_, "test/basic", Encoded(ping)),
            Encoded(EncodableValue(EncodableList{ping, EncodableValue("back")})));
  EXPECT_EQ(received, std::vector<EncodableValue>{ping});

  // A message that does not decode never reaches it, and is answered empty.
  CerrCapture quiet;
  // Three ways to fail: 0xFF is no known type byte; {1, 1} is a complete true with a byte left
  // over; {7, 9, 'a'} announces a string of nine bytes and holds one.
  for (const Bytes& undecodable : {Bytes{0xFF}, Bytes{1, 1}, Bytes{7, 9, 'a'}}) {
    EXPECT_EQ(SendFromApplication(id_, "test/basic", undecodable), Bytes{});
  }
  EXPECT_EQ(received.size(), 1u);

  // A second channel object of the same name can remove the handler the first one set. Once it is
  // removed, the application gets an empty answer and the count stays at 1.
  flutter::BasicMessageChannel<> channel(messenger(), "test/basic", &MessageCodec());
  channel.SetMessageHandler(nullptr);
  EXPECT_EQ(SendFromApplication(id_, "test/basic", Encoded(ping)), Bytes{});
  EXPECT_EQ(received.size(), 1u);
}

// ---- channel buffers ----------------------------------------------------------------------

using ChannelBuffersTest = EngineTest;

// Gives nullopt when the engine has no buffer entry for the channel, as before its first control
// message. Callers check for that before they read a field.
std::optional<StandinChannelBuffer> BufferOf(StandinEngineId id, const std::string& channel) {
  StandinChannelBuffer buffer{};
  if (!StandinGetChannelBuffer(id, channel.c_str(), &buffer)) return std::nullopt;
  return buffer;
}

TEST_F(ChannelBuffersTest, ResizeAndOverflowOfBothChannelKindsReachTheApplicationSide) {
  // The application's own handler of the control channel never sees these.
  ApplicationChannel application(id_, kControlChannel);
  flutter::MethodChannel<> method_channel(messenger(), "test/method",
                                          &flutter::StandardMethodCodec::GetInstance());
  flutter::BasicMessageChannel<> message_channel(messenger(), "test/basic", &MessageCodec());
  EXPECT_FALSE(BufferOf(id_, "test/method"));
  // The two channels send their settings in opposite order, so each setting is shown to leave the
  // other one as it was.
  method_channel.Resize(7);
  method_channel.SetWarnsOnOverflow(false);
  message_channel.SetWarnsOnOverflow(true);
  message_channel.Resize(0);
  // Two channels with two settings each make 4 control messages. The buffers are read only after
  // all of them have been counted.
  ASSERT_TRUE(PumpUntil([&] { return Counters(id_).control_messages == 4; }));
  const auto method_buffer = BufferOf(id_, "test/method");
  ASSERT_TRUE(method_buffer);
  EXPECT_EQ(method_buffer->size, 7u);
  // The flag is the reverse of the call's argument: SetWarnsOnOverflow(false) is stored as
  // allows_overflow 1.
  EXPECT_EQ(method_buffer->allows_overflow, 1);
  const auto message_buffer = BufferOf(id_, "test/basic");
  ASSERT_TRUE(message_buffer);
  EXPECT_EQ(message_buffer->size, 0u);
  EXPECT_EQ(message_buffer->allows_overflow, 0);
  // Overflow alone leaves the application side's default size.
  method_channel.SetWarnsOnOverflow(true);
  flutter::MethodChannel<> quiet_channel(messenger(), "test/quiet",
                                         &flutter::StandardMethodCodec::GetInstance());
  quiet_channel.SetWarnsOnOverflow(false);
  // The counter runs on from 4, and the two overflow messages above bring it to 6.
  ASSERT_TRUE(PumpUntil([&] { return Counters(id_).control_messages == 6; }));
  EXPECT_EQ(BufferOf(id_, "test/method")->allows_overflow, 0);
  // This channel was never resized, so 1 is the default size.
  EXPECT_EQ(BufferOf(id_, "test/quiet")->size, 1u);
  EXPECT_EQ(Counters(id_).control_messages_refused, 0u);
  EXPECT_TRUE(application.messages().empty());
  // Each engine has its own.
  auto other = MakeController(FixtureFolder());
  EXPECT_FALSE(BufferOf(EngineIdOf(*other), "test/method"));
}

// One refused message: name becomes the suffix of the test's name, so it may hold only letters,
// digits and underscores; message is sent as raw bytes.
struct RefusedControl {
  const char* name;
  Bytes message;
};

class RefusedControlMessage : public EngineTest,
                              public ::testing::WithParamInterface<RefusedControl> {};

// The application's side reads a control message tag by tag: anything else is refused and
// changes nothing.
TEST_P(RefusedControlMessage, ChangesNothing) {
  flutter::MethodChannel<> channel(messenger(), "c", &flutter::StandardMethodCodec::GetInstance());
  // Gives "c" known settings first, so that a refused message that did change something would show
  // up below.
  channel.Resize(5);
  std::optional<Bytes> answer;
  const Bytes& message = GetParam().message;
  // Goes to the messenger directly, because a channel object would encode the message properly.
  // For the empty case data() may be null, with size 0.
  messenger()->Send(kControlChannel, message.data(), message.size(),
                    [&answer](const uint8_t* reply, size_t reply_size) {
                      answer = Bytes(reply, reply + reply_size);
                    });
  ASSERT_TRUE(PumpUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(answer->empty());
  const StandinEngineCounters counters = Counters(id_);
  // Only the Resize counts here: a refused message adds to control_messages_refused and not to
  // control_messages.
  EXPECT_EQ(counters.control_messages, 1u);
  EXPECT_EQ(counters.control_messages_refused, 1u);
  ASSERT_TRUE(BufferOf(id_, "c"));
  EXPECT_EQ(BufferOf(id_, "c")->size, 5u);
  EXPECT_EQ(BufferOf(id_, "c")->allows_overflow, 0);
}

Bytes Call(const char* method, EncodableValue arguments) { return EncodeCall(method, arguments); }

// Builds the argument list of both control methods: the channel name, then the new value.
EncodableValue Pair(EncodableValue first, EncodableValue second) {
  return EncodableValue(EncodableList{std::move(first), std::move(second)});
}

// Each row spoils one thing. The int64 size carries another type byte than the int32 one that is
// expected. A name of 254 bytes is the shortest whose length no longer fits the codec's single
// size byte, since 254 there announces a 16-bit length. The cut_short row is a proper resize of
// "c" up to type byte 3, an int32, followed by one of its four bytes. The text_form row separates
// its parts with carriage returns and has no type bytes.
INSTANTIATE_TEST_SUITE_P(
    Malformed, RefusedControlMessage,
    ::testing::Values(
        RefusedControl{"unknown_method", Call("shrink", Pair(EncodableValue("c"), EncodableValue(int32_t{1})))},
        RefusedControl{"size_as_int64", Call("resize", Pair(EncodableValue("c"), EncodableValue(int64_t{1})))},
        RefusedControl{"size_missing",
                       Call("resize", EncodableValue(EncodableList{EncodableValue("c")}))},
        RefusedControl{"arguments_not_a_list", Call("resize", EncodableValue("c"))},
        RefusedControl{"name_not_a_string", Call("overflow", Pair(EncodableValue(int32_t{1}), EncodableValue(true)))},
        RefusedControl{"overflow_not_a_bool", Call("overflow", Pair(EncodableValue("c"), EncodableValue(int32_t{1})))},
        RefusedControl{"name_of_254_bytes",
                       Call("resize", Pair(EncodableValue(std::string(254, 'c')), EncodableValue(int32_t{1})))},
        RefusedControl{"cut_short", Bytes{7, 6, 'r', 'e', 's', 'i', 'z', 'e', 12, 2, 7, 1, 'c', 3, 1}},
        RefusedControl{"text_form", Bytes{'r', 'e', 's', 'i', 'z', 'e', '\r', 'c', '\r', '1'}},
        RefusedControl{"empty", Bytes{}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- custom values on a channel -------------------------------------------------------------

struct Point {
  int32_t x;
  int32_t y;
};

// A plug-in's serializer for its own type.
class PointSerializer : public flutter::StandardCodecSerializer {
 public:
  void WriteValue(const EncodableValue& value, flutter::ByteStreamWriter* stream) const override {
    const auto* custom = std::get_if<flutter::CustomEncodableValue>(&value);
    // The cast reaches the std::any inside the wrapper. The pointer form of any_cast gives null
    // for another type instead of throwing, so foreign custom values take the fallback below.
    const auto* point = custom ? std::any_cast<Point>(&static_cast<const std::any&>(*custom)) : nullptr;
    // All but a Point goes to the base class, which keeps the standard types working with this
    // serializer.
    if (!point) return StandardCodecSerializer::WriteValue(value, stream);
    // A type byte outside the range the standard codec uses for its own types; the two fields
    // follow it without padding.
    stream->WriteByte(200);
    stream->WriteInt32(point->x);
    stream->WriteInt32(point->y);
  }
};

using CustomValueChannelTest = EngineTest;

TEST_F(CustomValueChannelTest, ReachesTheApplicationOnlyThroughASerializerThatWritesIt) {
  // Static because the codec instance obtained for it is shared and keeps the pointer beyond this
  // test.
  static const PointSerializer serializer;
  struct Case {
    const flutter::StandardMethodCodec* codec;
    const char* channel;
    Bytes expected;  // the success envelope the application gets
  };
  // The leading 0 marks success. The standard codec cannot write a Point and puts null, also 0, in
  // its place. The extended one writes 200, then -7 as F9 FF FF FF and 9 as 09 00 00 00, low byte
  // first.
  const Case cases[] = {
      {&flutter::StandardMethodCodec::GetInstance(), "test/standard", Bytes{0, 0}},
      {&flutter::StandardMethodCodec::GetInstance(&serializer), "test/extended",
       Bytes{0, 200, 0xF9, 0xFF, 0xFF, 0xFF, 9, 0, 0, 0}},
  };
  for (const Case& with : cases) {
    flutter::MethodChannel<> channel(messenger(), with.channel, with.codec);
    channel.SetMethodCallHandler([](const auto&, auto result) {
      result->Success(EncodableValue(flutter::CustomEncodableValue(Point{-7, 9})));
    });
    // Has to begin before the message is sent, because the complaint is written while the
    // handler's result is encoded.
    StderrCapture captured;
    EXPECT_EQ(SendFromApplication(id_, with.channel, EncodeCall("where", EncodableValue())),
              with.expected)
        << with.channel;
    const bool refused = captured.text().find("custom value cannot be written") != std::string::npos;
    // The complaint must appear with the plain codec and be absent with the extended one.
    EXPECT_EQ(refused, with.codec == &flutter::StandardMethodCodec::GetInstance()) << captured.text();
  }
}

// ---- handlers with state of their own ----------------------------------------------------------

TEST_F(EngineTest, AHandlerKeepsItsOwnStateFromOneMessageToTheNext) {
  // The count lives inside the closure, so the messenger has to call the one it stored. If each
  // message ran a new copy, every answer would be 1 instead of 1, 2, 3.
  messenger()->SetMessageHandler(
      "test/counter", [count = 0](const uint8_t*, size_t, flutter::BinaryReply reply) mutable {
        ++count;
        const uint8_t answer = static_cast<uint8_t>(count);
        reply(&answer, 1);
      });
  for (uint8_t expected = 1; expected <= 3; ++expected) {
    EXPECT_EQ(SendFromApplication(id_, "test/counter", Bytes{0}), Bytes{expected});
  }
}

TEST_F(EngineTest, AHandlerThatReplacesItselfFinishesItsMessageFirst) {
  flutter::BinaryMessenger* target = messenger();
  // Shared, because the second handler still needs the list once the first closure is gone.
  auto words = std::make_shared<std::vector<std::string>>();
  // The string is held by the closure itself. If replacing the handler destroyed the running
  // closure at once, kept would be read after its end.
  target->SetMessageHandler("test/once", [target, words, kept = std::string("first")](
                                             const uint8_t*, size_t, flutter::BinaryReply reply) {
    // Takes effect for the next message; the current one is still finished and answered by the
    // code below.
    target->SetMessageHandler("test/once", [words](const uint8_t*, size_t, flutter::BinaryReply again) {
      words->push_back("second");
      again(nullptr, 0);
    });
    words->push_back(kept);  // still the first handler's own capture
    const uint8_t answer = 1;
    reply(&answer, 1);
  });
  // The first handler answers with the byte 1 and the second with nothing, so the two replies show
  // which of them ran.
  EXPECT_EQ(SendFromApplication(id_, "test/once", Bytes{0}), Bytes{1});
  EXPECT_EQ(SendFromApplication(id_, "test/once", Bytes{0}), Bytes{});
  EXPECT_EQ(*words, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace engine_test
