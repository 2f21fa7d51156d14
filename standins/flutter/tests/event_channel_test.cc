// Event channels through the engine: the application listens and cancels with method calls,
// and the stream's events, errors and end reach it as messages on the same channel.
// Before the event channel's header, which needs it as C++17 with this toolchain.
#include "unique_ptr_output_workaround.h"

#include <flutter/event_channel.h>
#include <flutter/event_stream_handler_functions.h>
#include <flutter/standard_method_codec.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_test_support.h"

namespace engine_test {
namespace {

using flutter::EncodableValue;
using Bytes = std::vector<uint8_t>;

constexpr char kEvents[] = "test/events";

const flutter::StandardMethodCodec& Codec() { return flutter::StandardMethodCodec::GetInstance(); }

Bytes Success(const EncodableValue* value = nullptr) { return *Codec().EncodeSuccessEnvelope(value); }
Bytes Success(const EncodableValue& value) { return Success(&value); }
Bytes Failure(const std::string& code, const std::string& message,
              const EncodableValue* details = nullptr) {
  return *Codec().EncodeErrorEnvelope(code, message, details);
}

// What the stream handler of the channel was asked, and what it answers.
struct HandlerLog {
  std::vector<std::string> calls;  // "listen <arguments>", "cancel <arguments>"
  std::unique_ptr<flutter::EventSink<>> sink;  // of the latest listen
  std::unique_ptr<flutter::StreamHandlerError<>> listen_error;  // handed out once, if set
  std::unique_ptr<flutter::StreamHandlerError<>> cancel_error;
};

std::string Describe(const EncodableValue* arguments) {
  if (!arguments || arguments->IsNull()) return "null";
  if (const auto* number = std::get_if<int32_t>(arguments)) return std::to_string(*number);
  return "other";
}

// One engine with the fixture application and an event channel whose handler notes what it
// is asked; the channel object itself is released at once: the handler must stay.
class EventChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = MakeController(FixtureFolder());
    ASSERT_NE(controller_->view(), nullptr);
    id_ = EngineIdOf(*controller_);
    flutter::EventChannel<> channel(controller_->engine()->messenger(), kEvents, &Codec());
    HandlerLog* log = &log_;
    channel.SetStreamHandler(std::make_unique<flutter::StreamHandlerFunctions<>>(
        [log](const EncodableValue* arguments, std::unique_ptr<flutter::EventSink<>>&& events) {
          log->calls.push_back("listen " + Describe(arguments));
          log->sink = std::move(events);
          return std::move(log->listen_error);
        },
        [log](const EncodableValue* arguments) {
          log->calls.push_back("cancel " + Describe(arguments));
          return std::move(log->cancel_error);
        }));
  }

  void TearDown() override {
    log_.sink.reset();
    application_.reset();
    controller_.reset();
  }

  // The application's answer to a stream request.
  std::optional<Bytes> Request(const std::string& method, EncodableValue arguments = EncodableValue()) {
    return SendFromApplication(id_, kEvents, EncodeCall(method, arguments));
  }

  // The application's side, taking the stream's events.
  ApplicationChannel& Application() {
    if (!application_) application_ = std::make_unique<ApplicationChannel>(id_, kEvents);
    return *application_;
  }

  std::unique_ptr<flutter::FlutterViewController> controller_;
  StandinEngineId id_ = 0;
  HandlerLog log_;
  std::unique_ptr<ApplicationChannel> application_;
};

TEST_F(EventChannelTest, EventsErrorsAndTheEndReachTheApplicationInOrder) {
  ApplicationChannel& application = Application();
  EXPECT_EQ(Request("listen", EncodableValue(int32_t{5})), Success());
  EXPECT_EQ(log_.calls, (std::vector<std::string>{"listen 5"}));
  ASSERT_NE(log_.sink, nullptr);
  const EncodableValue details(int32_t{2});
  log_.sink->Success(EncodableValue("first"));
  log_.sink->Success();
  log_.sink->Error("E1", "went wrong", details);
  log_.sink->Error("E2");
  log_.sink->Success(EncodableValue(int32_t{3}));
  EXPECT_TRUE(application.messages().empty()) << "delivered inside the sending call";
  log_.sink->EndOfStream();
  // As on the platform, the end stops nothing: what the sink is given afterwards is sent too.
  log_.sink->Success(EncodableValue("late"));
  log_.sink->Error("late");
  log_.sink->EndOfStream();
  EXPECT_EQ(Request("listen"), Success());
  log_.sink->Success(EncodableValue("next"));
  ASSERT_TRUE(application.WaitFor(10));
  EXPECT_EQ(application.messages(),
            (std::vector<Bytes>{Success(EncodableValue("first")), Success(), Failure("E1", "went wrong", &details),
                                Failure("E2", ""), Success(EncodableValue(int32_t{3})), Bytes{},
                                Success(EncodableValue("late")), Failure("late", ""), Bytes{},
                                Success(EncodableValue("next"))}));
}

TEST_F(EventChannelTest, CancelStopsTheStreamOnceAndASecondCancelIsAnError) {
  EXPECT_EQ(Request("listen"), Success());
  EXPECT_EQ(Request("cancel", EncodableValue(int32_t{8})), Success());
  EXPECT_EQ(Request("cancel"), Failure("error", "No active stream to cancel"));
  EXPECT_EQ(log_.calls, (std::vector<std::string>{"listen null", "cancel 8"}));
  // Listening again starts a stream again.
  EXPECT_EQ(Request("listen", EncodableValue(int32_t{1})), Success());
  EXPECT_EQ(Request("cancel"), Success());
  EXPECT_EQ(log_.calls,
            (std::vector<std::string>{"listen null", "cancel 8", "listen 1", "cancel null"}));
}

TEST_F(EventChannelTest, CancelWithoutAListenIsAnErrorTheHandlerNeverSees) {
  EXPECT_EQ(Request("cancel"), Failure("error", "No active stream to cancel"));
  EXPECT_TRUE(log_.calls.empty());
}

TEST_F(EventChannelTest, ListenWhileListeningCancelsTheRunningStreamFirst) {
  EXPECT_EQ(Request("listen", EncodableValue(int32_t{1})), Success());
  log_.cancel_error = std::make_unique<flutter::StreamHandlerError<>>(
      "busy", "cannot stop", std::make_unique<EncodableValue>(int32_t{4}));
  {
    CerrCapture captured;
    EXPECT_EQ(Request("listen", EncodableValue(int32_t{2})), Success());
    // The details are written as their pointer, through the workaround's operator.
    EXPECT_NE(captured.text().find("busy, cannot stop, 0x"), std::string::npos) << captured.text();
  }
  EXPECT_EQ(log_.calls, (std::vector<std::string>{"listen 1", "cancel null", "listen 2"}));
}

TEST_F(EventChannelTest, ErrorsOfListenAndCancelAnswerTheRequest) {
  log_.listen_error = std::make_unique<flutter::StreamHandlerError<>>(
      "denied", "not now", std::make_unique<EncodableValue>(int32_t{7}));
  const EncodableValue seven(int32_t{7});
  EXPECT_EQ(Request("listen"), Failure("denied", "not now", &seven));
  // As on the platform, a refused listen still counts as listening: the cancel reaches the
  // handler, and its error answers it.
  log_.cancel_error = std::make_unique<flutter::StreamHandlerError<>>("stuck", "", nullptr);
  EXPECT_EQ(Request("cancel"), Failure("stuck", ""));
  EXPECT_EQ(log_.calls, (std::vector<std::string>{"listen null", "cancel null"}));
}

TEST_F(EventChannelTest, OtherMethodsAndUndecodableMessagesGetAnEmptyAnswer) {
  CerrCapture quiet;
  for (const Bytes& message : {EncodeCall("pause", EncodableValue()), EncodeCall("Listen", EncodableValue()),
                               Bytes{0xFF}, Bytes{7, 6, 'l', 'i', 's', 't', 'e', 'n'}}) {
    EXPECT_EQ(SendFromApplication(id_, kEvents, message), Bytes{});
  }
  EXPECT_TRUE(log_.calls.empty());
}

TEST_F(EventChannelTest, RemovedHandlerLeavesTheChannelWithoutAnswer) {
  flutter::EventChannel<> channel(controller_->engine()->messenger(), kEvents, &Codec());
  channel.SetStreamHandler(nullptr);
  EXPECT_EQ(Request("listen"), Bytes{});
  EXPECT_TRUE(log_.calls.empty());
}

TEST(StreamHandlerFunctions, WithoutFunctionsListenAndCancelFail) {
  auto controller = MakeController(FixtureFolder());
  const StandinEngineId id = EngineIdOf(*controller);
  flutter::EventChannel<> channel(controller->engine()->messenger(), kEvents, &Codec());
  channel.SetStreamHandler(std::make_unique<flutter::StreamHandlerFunctions<>>(nullptr, nullptr));
  EXPECT_EQ(SendFromApplication(id, kEvents, EncodeCall("listen", EncodableValue())),
            Failure("error", "No OnListen handler set"));
  EXPECT_EQ(SendFromApplication(id, kEvents, EncodeCall("cancel", EncodableValue())),
            Failure("error", "No OnCancel handler set"));
}

}  // namespace
}  // namespace engine_test
