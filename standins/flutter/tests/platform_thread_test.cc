// Work from other threads runs on the platform thread, also while the platform thread waits
// for those threads to end.
#include <flutter/method_channel.h>
#include <flutter/standard_method_codec.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine_test_support.h"

namespace engine_test {
namespace {

using win32::OwnedKernelHandle;

void NoteThread(void* context) { *static_cast<DWORD*>(context) = GetCurrentThreadId(); }

DWORD WINAPI CallFromWorker(void* context) {
  StandinRunOnPlatformThread(NoteThread, context);
  return 0;
}

TEST(PlatformThreadTest, WorkerCallsRunOnThePlatformThreadWhileItWaitsForTheWorker) {
  auto controller = MakeController(FixtureFolder());  // makes this the platform thread
  ASSERT_NE(controller->engine(), nullptr);
  DWORD ran_on = 0;
  StandinRunOnPlatformThread(NoteThread, &ran_on);
  EXPECT_EQ(ran_on, GetCurrentThreadId()) << "on the platform thread it runs at once";

  ran_on = 0;
  OwnedKernelHandle worker(CreateThread(nullptr, 0, CallFromWorker, &ran_on, 0, nullptr));
  ASSERT_NE(worker.get(), nullptr);
  // A plain WaitForSingleObject here would never return: the worker waits for this thread.
  EXPECT_EQ(StandinWaitPumpingPlatformCalls(worker.get(), 10000), WAIT_OBJECT_0);
  EXPECT_EQ(ran_on, GetCurrentThreadId());
}

struct NativeCall {
  StandinEngineId engine;
  std::vector<uint8_t> message;
  StandinCallStatus status = STANDIN_CALL_TIMEOUT;
  StandinBuffer reply = {};
};

DWORD WINAPI CallNativeFromWorker(void* context) {
  auto* call = static_cast<NativeCall*>(context);
  call->status = StandinDartCallNative(call->engine, "test/stop", call->message.data(),
                                       call->message.size(), INFINITE, &call->reply);
  return 0;
}

// An application that stops its server waits for the server's threads on the platform
// thread; a request in flight that calls the native side must still get through.
TEST(PlatformThreadTest, NativeCallFromWorkerGetsThroughWhileThePlatformThreadWaits) {
  auto controller = MakeController(FixtureFolder());
  flutter::MethodChannel<flutter::EncodableValue> channel(
      controller->engine()->messenger(), "test/stop", &flutter::StandardMethodCodec::GetInstance());
  channel.SetMethodCallHandler([](const auto&, auto result) { result->Success(); });
  NativeCall call{EngineIdOf(*controller), EncodeCall("close", flutter::EncodableValue())};

  OwnedKernelHandle worker(CreateThread(nullptr, 0, CallNativeFromWorker, &call, 0, nullptr));
  ASSERT_NE(worker.get(), nullptr);
  EXPECT_EQ(StandinWaitPumpingPlatformCalls(worker.get(), 10000), WAIT_OBJECT_0);
  EXPECT_EQ(call.status, STANDIN_CALL_OK);
  EXPECT_EQ(std::vector<uint8_t>(call.reply.data, call.reply.data + call.reply.size),
            (std::vector<uint8_t>{0, 0}));
  StandinFreeBuffer(&call.reply);
}

void Increment(void* context) { ++*static_cast<int*>(context); }

TEST(PlatformThreadTest, PostedWorkRunsFromTheLoopLater) {
  auto controller = MakeController(FixtureFolder());
  int runs = 0;
  ASSERT_TRUE(StandinPostToPlatformThread(Increment, &runs));
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(PumpUntil([&] { return runs == 1; }));
}

}  // namespace
}  // namespace engine_test
