// Work from other threads runs on the platform thread, also while the platform thread waits
// for those threads to end.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine_test_support.h"

namespace engine_test {
namespace {

struct HandleClose {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleClose>;

void NoteThread(void* context) { *static_cast<DWORD*>(context) = GetCurrentThreadId(); }

DWORD WINAPI CallFromWorker(void* context) {
  StandinRunOnPlatformThread(NoteThread, context);
  return 0;
}

TEST(PlatformThreadTest, WorkerCallsRunOnThePlatformThreadWhileItWaitsForTheWorker) {
  auto controller = MakeController(EmptyFolder());  // makes this the platform thread
  ASSERT_NE(controller->engine(), nullptr);
  DWORD ran_on = 0;
  StandinRunOnPlatformThread(NoteThread, &ran_on);
  EXPECT_EQ(ran_on, GetCurrentThreadId()) << "on the platform thread it runs at once";

  ran_on = 0;
  OwnedHandle worker(CreateThread(nullptr, 0, CallFromWorker, &ran_on, 0, nullptr));
  ASSERT_NE(worker.get(), nullptr);
  // A plain WaitForSingleObject here would never return: the worker waits for this thread.
  EXPECT_EQ(StandinWaitPumpingPlatformCalls(worker.get(), 10000), WAIT_OBJECT_0);
  EXPECT_EQ(ran_on, GetCurrentThreadId());
}

void Increment(void* context) { ++*static_cast<int*>(context); }

TEST(PlatformThreadTest, PostedWorkRunsFromTheLoopLater) {
  auto controller = MakeController(EmptyFolder());
  int runs = 0;
  ASSERT_TRUE(StandinPostToPlatformThread(Increment, &runs));
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(PumpUntil([&] { return runs == 1; }));
}

}  // namespace
}  // namespace engine_test
