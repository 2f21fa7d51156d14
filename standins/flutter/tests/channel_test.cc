// Messages between the native side and the application: routing per engine, method channel
// handlers that outlive their channel objects, answers, and undecodable calls.
#include <flutter/method_channel.h>
#include <flutter/method_result_functions.h>
#include <flutter/standard_message_codec.h>
#include <flutter/standard_method_codec.h>
#include <gtest/gtest.h>

#include <optional>
#include <atomic>
#include <thread>

#include "engine_test_support.h"

namespace engine_test {
namespace {

using flutter::EncodableValue;
using Bytes = std::vector<uint8_t>;

// Both engines register a handler under this same name, so only the engine, not the channel name,
// can decide where a call goes.
constexpr char kChannel[] = "vembra/window_native";

struct Received {
  std::string engine;
  std::string method;
  // Lets whole vectors of received calls be compared, which checks their number and order as well
  // as their contents.
  bool operator==(const Received& other) const {
    return engine == other.engine && method == other.method;
  }
};

// Two engines with the fixture application, each with a method channel handler that notes
// the calls it gets. The channel objects are released at once: the handlers must stay.
class TwoEngines : public ::testing::Test {
 protected:
  // A fatal assertion in here makes GoogleTest skip the test body, so the tests can use both
  // engines without checking them again.
  void SetUp() override {
    for (const char* name : {"A", "B"}) {
      auto controller = MakeController(FixtureFolder());
      ASSERT_NE(controller->engine(), nullptr);
      flutter::MethodChannel<EncodableValue> channel(
          controller->engine()->messenger(), kChannel, &flutter::StandardMethodCodec::GetInstance());
      // The handler captures this string by value because it runs long after the loop variable has
      // gone.
      std::string label = name;
      channel.SetMethodCallHandler(
          [this, label](const flutter::MethodCall<EncodableValue>& call,
                        std::unique_ptr<flutter::MethodResult<EncodableValue>> result) {
            received_.push_back({label, call.method_name()});
            // Answering with the label lets the sender tell from the reply alone which engine's
            // handler ran.
            result->Success(EncodableValue(label));
          });
      // The id has to be read before the next line moves the controller away.
      ids_[label] = EngineIdOf(*controller);
      controllers_.push_back(std::move(controller));
    }
    ASSERT_TRUE(PumpUntil([&] {
      return StatusText(ids_["A"]).rfind("started", 0) == 0 &&
             StatusText(ids_["B"]).rfind("started", 0) == 0;
    }));
  }

  // Index 0 is engine A and index 1 is engine B. Tests combine these indexes with the ids stored
  // under those labels, so the creation order matters.
  std::vector<std::unique_ptr<flutter::FlutterViewController>> controllers_;
  std::map<std::string, StandinEngineId> ids_;
  std::vector<Received> received_;
};

// Checks the routing from both ends: the handler's record names the engine that got the call, and
// the reply must carry the same label.
TEST_F(TwoEngines, CallReachesOnlyTheEngineItWasSentTo) {
  for (const std::string target : {"B", "A"}) {
    received_.clear();
    auto reply = SendFromApplication(ids_[target], kChannel, EncodeCall("focusWindow", EncodableValue()));
    ASSERT_TRUE(reply) << "no answer from " << target;
    EXPECT_EQ(received_, (std::vector<Received>{{target, "focusWindow"}}));
    // For target "B" the expected bytes are 0 for success, 7 for a string, 1 for its length, then
    // the letter.
    Bytes expected = *flutter::StandardMethodCodec::GetInstance().EncodeSuccessEnvelope(
        std::make_unique<EncodableValue>(target).get());
    EXPECT_EQ(*reply, expected);
  }
}

TEST_F(TwoEngines, NativeMessageReachesOnlyItsEngineApplicationLater) {
  for (size_t index = 0; index < controllers_.size(); ++index) {
    std::optional<EncodableValue> answer;
    Bytes message = {1, 2, 3};
    // The callback writes to a local of this loop pass, so the pass must not end before the answer
    // has come. The pumping below sees to that.
    controllers_[index]->engine()->messenger()->Send(
        "fixture/echo", message.data(), message.size(), [&answer](const uint8_t* data, size_t size) {
          answer = *flutter::StandardMessageCodec::GetInstance().DecodeMessage(data, size);
        });
    EXPECT_FALSE(answer) << "delivered inside the sending call";
    ASSERT_TRUE(PumpUntil([&] { return answer.has_value(); }));
    // The answer contains the id of the engine that produced it, so a message delivered to the
    // other application would give a different list. The numbers are int64 because values of
    // different integer types do not compare equal.
    StandinEngineId expected_id = EngineIdOf(*controllers_[index]);
    EXPECT_EQ(*answer, EncodableValue(flutter::EncodableList{
                           EncodableValue(static_cast<int64_t>(expected_id)), EncodableValue(int64_t{3})}));
  }
}

// The caller thread blocks in the call while the test thread pumps messages, which lets the
// handler run and the answer travel back.
TEST_F(TwoEngines, CallFromAnotherThreadWaitsForTheAnswer) {
  Bytes call = EncodeCall("setTitleBarTheme", EncodableValue(true));
  // Starts as a failure, so the later check for STANDIN_CALL_OK passes only if the call really
  // stored its result.
  StandinCallStatus status = STANDIN_CALL_TIMEOUT;
  StandinBuffer reply = {};
  std::atomic<bool> finished{false};
  std::thread caller([&] {
    status = StandinDartCallNative(ids_["B"], kChannel, call.data(), call.size(), 10000, &reply);
    // Set last, after status and reply are written, so the pumping thread does not stop before the
    // outcome is complete.
    finished = true;
  });
  bool done = PumpUntil([&] { return finished.load(); });
  // Joining comes after pumping. Joining first would block the very thread whose loop has to
  // deliver the call, and the caller would wait until its timeout.
  caller.join();
  ASSERT_TRUE(done);
  ASSERT_EQ(status, STANDIN_CALL_OK);
  EXPECT_EQ(received_, (std::vector<Received>{{"B", "setTitleBarTheme"}}));
  auto expected = flutter::StandardMethodCodec::GetInstance().EncodeSuccessEnvelope(
      std::make_unique<EncodableValue>("B").get());
  EXPECT_EQ(Bytes(reply.data, reply.data + reply.size), *expected);
  // The reply buffer is handed to the caller to release, and this must happen before the same
  // variable is passed to another call.
  StandinFreeBuffer(&reply);

  // The test thread runs the message loop, so a blocking call from it is refused at once instead
  // of waiting for a delivery that only this thread could make.
  EXPECT_EQ(StandinDartCallNative(ids_["A"], kChannel, call.data(), call.size(), 1000, &reply),
            STANDIN_CALL_WRONG_THREAD);
  std::thread unknown([&] {
    status = StandinDartCallNative(999999, kChannel, call.data(), call.size(), 10000, &reply);
    finished = true;
  });
  finished = false;
  done = PumpUntil([&] { return finished.load(); });
  unknown.join();
  ASSERT_TRUE(done);
  EXPECT_EQ(status, STANDIN_CALL_NO_ENGINE);
}

struct Undecodable {
  const char* name;
  Bytes bytes;
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second Test base
// beside the one inherited through TwoEngines.
class UndecodableMessage : public TwoEngines, public ::testing::WithParamInterface<Undecodable> {};

TEST_P(UndecodableMessage, IsAnsweredNotImplementedWithoutReachingTheHandler) {
  CerrCapture quiet;
  auto reply = SendFromApplication(ids_["A"], kChannel, GetParam().bytes);
  ASSERT_TRUE(reply) << "no answer";
  // The reply is present but has no bytes, which is how "not implemented" is sent. That differs
  // from no reply at all, which the assertion above rules out.
  EXPECT_TRUE(reply->empty());
  EXPECT_TRUE(received_.empty());

  // The same channel still handles a good call afterwards.
  reply = SendFromApplication(ids_["A"], kChannel, EncodeCall("focusWindow", EncodableValue()));
  EXPECT_EQ(received_.size(), 1u);
}

// In "cut_short" the string claims 20 bytes and has 2. In "trailing_bytes" the name "m" and a null
// argument are complete, but a 9 follows. In "huge_list" tag 12 opens a list, 255 announces a
// four-byte size, and the bytes 255, 255, 255, 127 give 2147483647 elements with none present.
INSTANTIATE_TEST_SUITE_P(
    Malformed, UndecodableMessage,
    ::testing::Values(Undecodable{"empty", {}}, Undecodable{"unknown_tag", {0xFF, 0}},
                      Undecodable{"name_not_string", {1, 0}},
                      Undecodable{"cut_short", {7, 20, 'f', 'o'}},
                      Undecodable{"trailing_bytes", {7, 1, 'm', 0, 9}},
                      Undecodable{"huge_list", {7, 1, 'm', 12, 255, 255, 255, 255, 127}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Kinds {
  std::string kind;
  std::optional<EncodableValue> value;
};

// Turns a raw reply into one comparable record by letting the codec call the matching callback.
// Error details are left out, so an error's value is empty here. An envelope the codec refuses is
// reported as "undecodable".
Kinds Interpret(const Bytes& reply) {
  Kinds kinds;
  flutter::MethodResultFunctions<EncodableValue> result(
      [&](const EncodableValue* value) {
        kinds.kind = "success";
        if (value) kinds.value = *value;
      },
      [&](const std::string& code, const std::string& message, const EncodableValue*) {
        kinds.kind = "error " + code + " " + message;
      },
      [&] { kinds.kind = "not implemented"; });
  if (!flutter::StandardMethodCodec::GetInstance().DecodeAndProcessResponseEnvelope(
          reply.data(), reply.size(), &result)) {
    kinds.kind = "undecodable";
  }
  return kinds;
}

TEST_F(TwoEngines, EachKindOfAnswerReachesTheCaller) {
  flutter::MethodChannel<EncodableValue> channel(controllers_[0]->engine()->messenger(),
                                                 "test/answers",
                                                 &flutter::StandardMethodCodec::GetInstance());
  // The method names differ, so at most one of these conditions holds for a call and the missing
  // else branches do no harm.
  channel.SetMethodCallHandler([](const flutter::MethodCall<EncodableValue>& call,
                                  std::unique_ptr<flutter::MethodResult<EncodableValue>> result) {
    const std::string& method = call.method_name();
    if (method == "value") result->Success(EncodableValue(int32_t{42}));
    if (method == "empty") result->Success();
    if (method == "error") result->Error("E7", "went wrong");
    if (method == "unknown") result->NotImplemented();
    if (method == "twice") {
      // The first answer wins: the table below expects "twice" to arrive as success with true, and
      // the error after it has no effect.
      result->Success(EncodableValue(true));
      result->Error("late", "ignored");
    }
    // "dropped": the result is released unanswered (see HandlerThatNeverAnswers...).
  });
  struct Case {
    const char* method;
    std::string kind;
    std::optional<EncodableValue> value;
  };
  CerrCapture quiet;
  for (const Case& expected : {Case{"value", "success", EncodableValue(int32_t{42})},
                               Case{"empty", "success", std::nullopt},
                               Case{"error", "error E7 went wrong", std::nullopt},
                               Case{"unknown", "not implemented", std::nullopt},
                               Case{"twice", "success", EncodableValue(true)}}) {
    // Engine A is the one behind controllers_[0], on whose messenger the handler was set. Sending
    // to B would find no handler.
    auto reply = SendFromApplication(ids_["A"], "test/answers", EncodeCall(expected.method, EncodableValue()));
    ASSERT_TRUE(reply) << expected.method;
    Kinds kinds = Interpret(*reply);
    EXPECT_EQ(kinds.kind, expected.kind) << expected.method;
    EXPECT_EQ(kinds.value, expected.value) << expected.method;
  }
}

// As on the platform: a result released without an answer answers nothing. The caller's
// call stays open (the application waits for ever) and a warning says so.
TEST_F(TwoEngines, HandlerThatNeverAnswersLeavesTheCallerWaitingWithAWarning) {
  flutter::MethodChannel<EncodableValue> channel(controllers_[0]->engine()->messenger(),
                                                 "test/silent",
                                                 &flutter::StandardMethodCodec::GetInstance());
  int calls = 0;
  channel.SetMethodCallHandler([&calls](const flutter::MethodCall<EncodableValue>&,
                                        std::unique_ptr<flutter::MethodResult<EncodableValue>>) {
    ++calls;  // the result ends here, unanswered
  });
  // The capture has to begin before the call is sent, because the warning is written while the
  // handler's result is being released.
  CerrCapture captured;
  // The handler runs and releases its result inside this call; an answer would come with it.
  auto reply = SendFromApplication(ids_["A"], "test/silent", EncodeCall("forgotten", EncodableValue()));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(reply) << "answered " << (reply && reply->empty() ? "not implemented" : "something");
  EXPECT_NE(captured.text().find("Warning: a method call was released without an answer"),
            std::string::npos)
      << captured.text();
}

TEST_F(TwoEngines, UndecodableAnswerToAnInvokedMethodIsNotImplemented) {
  const StandinEngineId id = ids_["B"];
  flutter::MethodChannel<EncodableValue> channel(controllers_[1]->engine()->messenger(),
                                                 "test/garbled",
                                                 &flutter::StandardMethodCodec::GetInstance());
  // The first answer begins with an unknown envelope kind. The second is a success holding true
  // with one byte too many. The third is an error whose code is the int32 1 (tag 3) where a string
  // is required, followed by two nulls.
  for (const Bytes& answer : {Bytes{0xFF, 1}, Bytes{0, 1, 1}, Bytes{1, 3, 1, 0, 0, 0, 0, 0}}) {
    // Created anew in each pass, so the application side replies with this pass's bytes and its
    // message count starts from zero.
    ApplicationChannel application(id, "test/garbled", answer);
    // Collecting the callbacks in a list, not a flag, would also show a second callback made
    // during the same pumping.
    std::vector<std::string> got;
    CerrCapture captured;
    channel.InvokeMethod("m", nullptr,
                         std::make_unique<flutter::MethodResultFunctions<EncodableValue>>(
                             [&](const EncodableValue*) { got.push_back("success"); },
                             [&](const std::string&, const std::string&, const EncodableValue*) {
                               got.push_back("error");
                             },
                             [&] { got.push_back("not implemented"); }));
    ASSERT_TRUE(PumpUntil([&] { return !got.empty(); })) << "no answer reached the result";
    EXPECT_EQ(application.messages().size(), 1u);
    EXPECT_EQ(got, (std::vector<std::string>{"not implemented"}));
    EXPECT_NE(captured.text().find("Unable to decode the answer"), std::string::npos)
        << captured.text();
  }
}

TEST_F(TwoEngines, InvokedMethodGetsTheApplicationsAnswer) {
  flutter::MethodChannel<EncodableValue> channel(controllers_[1]->engine()->messenger(),
                                                 "fixture/method",
                                                 &flutter::StandardMethodCodec::GetInstance());
  struct Case {
    const char* method;
    std::string kind;
    std::optional<EncodableValue> value;
  };
  // The argument sent is always the int32 3, and only "fail" is expected to hand it back, as the
  // details of its error.
  for (const Case& expected : {Case{"name", "success", EncodableValue("name")},
                               Case{"fail", "error fixture_error asked to fail", EncodableValue(int32_t{3})},
                               Case{"other", "not implemented", std::nullopt}}) {
    // Declared inside the loop, so each pass starts without an answer and the pumping cannot stop
    // on the one before.
    std::optional<Kinds> got;
    auto result = std::make_unique<flutter::MethodResultFunctions<EncodableValue>>(
        [&](const EncodableValue* value) {
          // The callback gets only a pointer, so the value is copied out for the checks after the
          // pumping. A null pointer stays an empty optional, which keeps "no value" distinct from
          // an encoded null.
          got = Kinds{"success", value ? std::optional<EncodableValue>(*value) : std::nullopt};
        },
        [&](const std::string& code, const std::string& message, const EncodableValue* details) {
          got = Kinds{"error " + code + " " + message,
                      details ? std::optional<EncodableValue>(*details) : std::nullopt};
        },
        [&] { got = Kinds{"not implemented", std::nullopt}; });
    channel.InvokeMethod(expected.method, std::make_unique<EncodableValue>(int32_t{3}),
                         std::move(result));
    ASSERT_TRUE(PumpUntil([&] { return got.has_value(); })) << expected.method;
    EXPECT_EQ(got->kind, expected.kind) << expected.method;
    EXPECT_EQ(got->value, expected.value) << expected.method;
  }
}

TEST_F(TwoEngines, ChannelWithoutHandlerAnswersEmpty) {
  // The caller gets an immediate empty reply, not silence, so a call to an unknown channel ends as
  // "not implemented" instead of waiting.
  auto reply = SendFromApplication(ids_["A"], "nobody/listens", EncodeCall("x", EncodableValue()));
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->empty());
  // The fixture's handler listens under another channel name and must not serve as a fallback.
  EXPECT_TRUE(received_.empty());
}

}  // namespace
}  // namespace engine_test
