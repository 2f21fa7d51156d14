// The messenger's references, its lock and its availability: an answer given after the engine
// has ended is dropped, never sent to a freed engine.
#include <flutter/binary_messenger.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "engine_test_support.h"
#include "kernel_handles.h"
#include "waiting_thread.h"

namespace engine_test {
namespace {

using standin::WaitUntilBlockedInWait;

// Polls `done` on a thread without windows, for at most `timeout_ms`; whether it came true.
bool PollUntil(const std::function<bool()>& done, DWORD timeout_ms = 10000) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  while (!done()) {
    if (GetTickCount64() >= deadline) return false;
    Sleep(1);
  }
  return true;
}

// A native handler on `channel` that keeps the reply of the message it gets in *kept.
void KeepReplies(flutter::FlutterViewController& controller, const char* channel,
                 flutter::BinaryReply* kept) {
  controller.engine()->messenger()->SetMessageHandler(
      channel, [kept](const uint8_t*, size_t, flutter::BinaryReply reply) { *kept = std::move(reply); });
}

TEST(MessengerLifetime, ReferencesKeepItPastTheEngineButNotAvailable) {
  const size_t before = StandinCountMessengers();
  auto controller = MakeController(FixtureFolder());
  FlutterDesktopMessengerRef messenger =
      FlutterDesktopEngineGetMessenger(StandinEngineFromId(EngineIdOf(*controller)));
  ASSERT_NE(messenger, nullptr);
  EXPECT_EQ(StandinCountMessengers(), before + 1);
  EXPECT_TRUE(FlutterDesktopMessengerIsAvailable(messenger));

  EXPECT_EQ(FlutterDesktopMessengerAddRef(messenger), messenger);
  EXPECT_EQ(FlutterDesktopMessengerAddRef(messenger), messenger);
  controller.reset();
  EXPECT_EQ(StandinCountMessengers(), before + 1);  // two references left
  EXPECT_FALSE(FlutterDesktopMessengerIsAvailable(messenger));
  EXPECT_EQ(FlutterDesktopMessengerLock(messenger), messenger);
  EXPECT_FALSE(FlutterDesktopMessengerIsAvailable(messenger));
  FlutterDesktopMessengerUnlock(messenger);

  FlutterDesktopMessengerRelease(messenger);
  EXPECT_EQ(StandinCountMessengers(), before + 1);
  FlutterDesktopMessengerRelease(messenger);
  EXPECT_EQ(StandinCountMessengers(), before);
}

TEST(MessengerLifetime, WithoutAnotherReferenceItEndsWithTheEngine) {
  const size_t before = StandinCountMessengers();
  auto controller = MakeController(FixtureFolder());
  EXPECT_EQ(StandinCountMessengers(), before + 1);
  controller.reset();
  EXPECT_EQ(StandinCountMessengers(), before);
}

// The lock holds the engine's end off: an answer checked under it goes to a live engine.
TEST(MessengerLifetime, LockHoldsTheEngineEndOff) {
  auto controller = MakeController(FixtureFolder());
  FlutterDesktopMessengerRef messenger = FlutterDesktopMessengerAddRef(
      FlutterDesktopEngineGetMessenger(StandinEngineFromId(EngineIdOf(*controller))));
  const StandinEngineId id = EngineIdOf(*controller);
  const win32::OwnedKernelHandle this_thread(
      OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, GetCurrentThreadId()));
  win32::OwnedKernelHandle locked(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  bool end_reached_the_lock = false;
  bool available_while_locked = false;
  std::thread answerer([&] {
    FlutterDesktopMessengerLock(messenger);
    SetEvent(locked.get());
    // The engine's end has unregistered the engine and now waits: for this lock, or, were
    // the end not held off by it, for this thread to finish.
    end_reached_the_lock =
        PollUntil([&] { return StandinEngineFromId(id) == nullptr; }) &&
        WaitUntilBlockedInWait(this_thread.get());
    available_while_locked = FlutterDesktopMessengerIsAvailable(messenger);
    FlutterDesktopMessengerUnlock(messenger);
  });
  WaitForSingleObject(locked.get(), INFINITE);
  controller.reset();  // waits for the unlock
  answerer.join();
  EXPECT_TRUE(end_reached_the_lock);
  EXPECT_TRUE(available_while_locked);
  EXPECT_FALSE(FlutterDesktopMessengerIsAvailable(messenger));
  FlutterDesktopMessengerRelease(messenger);
}

// Ends engines whose messenger lock a second thread had to wait for. That thread lives across
// them all, so that only what the engines leave behind is counted.
class LockContender {
 public:
  LockContender() : thread_([this] { Run(); }) {
    PollUntil([this] { return thread_id_ != 0; });
    thread_handle_.reset(OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, thread_id_));
  }
  ~LockContender() {
    Ask(nullptr);
    thread_.join();
  }

  void EndAnEngineAfterAWait() {
    auto controller = MakeController(FixtureFolder());
    FlutterDesktopMessengerRef messenger =
        FlutterDesktopEngineGetMessenger(StandinEngineFromId(EngineIdOf(*controller)));
    FlutterDesktopMessengerLock(messenger);
    const int asked_before = asked_count_;
    Ask(messenger);
    // Once asked, the only wait of the thread is the one for the lock.
    EXPECT_TRUE(PollUntil([&] { return asked_count_ > asked_before; }) &&
                WaitUntilBlockedInWait(thread_handle_.get()))
        << "the thread never waited for the lock";
    FlutterDesktopMessengerUnlock(messenger);
    WaitForSingleObject(answered_.get(), INFINITE);
    EXPECT_TRUE(available_);
    controller.reset();
  }

 private:
  void Ask(FlutterDesktopMessengerRef messenger) {
    messenger_ = messenger;
    SetEvent(asked_.get());
  }

  void Run() {
    thread_id_ = GetCurrentThreadId();
    for (;;) {
      WaitForSingleObject(asked_.get(), INFINITE);
      FlutterDesktopMessengerRef messenger = messenger_;
      if (!messenger) return;
      ++asked_count_;
      available_ = FlutterDesktopMessengerIsAvailable(messenger);  // takes the lock
      SetEvent(answered_.get());
    }
  }

  win32::OwnedKernelHandle asked_{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  win32::OwnedKernelHandle answered_{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  std::atomic<FlutterDesktopMessengerRef> messenger_{nullptr};
  std::atomic<bool> available_{false};
  std::atomic<int> asked_count_{0};
  std::atomic<DWORD> thread_id_{0};
  win32::OwnedKernelHandle thread_handle_;
  std::thread thread_;
};

TEST(MessengerLifetime, ALockThatWasWaitedForLeavesNoKernelHandle) {
  LockContender contender;
  contender.EndAnEngineAfterAWait();  // what the first such engine makes once
  const auto before = test_support::ListOwnKernelHandles();
  ASSERT_FALSE(before.empty());
  contender.EndAnEngineAfterAWait();
  contender.EndAnEngineAfterAWait();
  const auto after = test_support::ListOwnKernelHandles();
  EXPECT_LE(after.size(), before.size());
  EXPECT_EQ(test_support::NewKernelHandles(before, after), "");
}

// A native handler that keeps its reply and answers once the engine has ended: the answer is
// dropped, and no function of the engine library is given the ended engine.
TEST(MessengerLifetime, ReplyAfterTheEngineEndedIsDropped) {
  auto controller = MakeController(FixtureFolder());
  const StandinEngineId id = EngineIdOf(*controller);
  flutter::BinaryReply kept_reply;
  KeepReplies(*controller, "test/late", &kept_reply);
  bool answered = false;
  const uint8_t message[] = {1, 2, 3};
  ASSERT_TRUE(StandinDartSendToNative(
      StandinEngineFromId(id), "test/late", message, sizeof message,
      [](const uint8_t*, size_t, void* user_data) { *static_cast<bool*>(user_data) = true; },
      &answered));
  ASSERT_TRUE(kept_reply);
  const uint64_t ended_calls = StandinCountEndedEngineCalls();
  const size_t messengers = StandinCountMessengers();
  controller.reset();
  EXPECT_EQ(StandinCountMessengers(), messengers);  // the reply holds it
  const uint8_t answer[] = {0, 0};
  kept_reply(answer, sizeof answer);
  PumpForQuietPeriod(100);
  EXPECT_FALSE(answered);
  EXPECT_EQ(StandinCountEndedEngineCalls(), ended_calls);
  kept_reply = nullptr;
  EXPECT_EQ(StandinCountMessengers(), messengers - 1);
}

// An answer from another thread reaches the application on the platform thread.
TEST(MessengerLifetime, ReplyFromAnotherThreadArrivesOnThePlatformThread) {
  auto controller = MakeController(FixtureFolder());
  const StandinEngineId id = EngineIdOf(*controller);
  flutter::BinaryReply kept_reply;
  KeepReplies(*controller, "test/threaded", &kept_reply);
  struct Answer {
    DWORD thread = 0;
    std::vector<uint8_t> bytes;
  } answer;
  const uint8_t message[] = {7};
  ASSERT_TRUE(StandinDartSendToNative(
      StandinEngineFromId(id), "test/threaded", message, sizeof message,
      [](const uint8_t* data, size_t size, void* user_data) {
        auto* answer = static_cast<Answer*>(user_data);
        answer->thread = GetCurrentThreadId();
        answer->bytes.assign(data, data + size);
      },
      &answer));
  std::thread([&] {
    const uint8_t bytes[] = {4, 5};
    kept_reply(bytes, sizeof bytes);
  }).join();
  EXPECT_TRUE(PumpUntil([&] { return answer.thread != 0; }));
  EXPECT_EQ(answer.thread, GetCurrentThreadId());
  EXPECT_EQ(answer.bytes, (std::vector<uint8_t>{4, 5}));
}

}  // namespace
}  // namespace engine_test
