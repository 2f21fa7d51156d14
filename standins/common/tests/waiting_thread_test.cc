// The probe of a blocked thread tells a thread that waits from one that runs or sleeps.
#include "waiting_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "win32/owners.h"

namespace standin {
namespace {

// A thread that runs `body`, with a handle that the probe may suspend and read.
class ProbedThread {
 public:
  explicit ProbedThread(std::function<void()> body)
      : thread_([this, body] {
          id_ = GetCurrentThreadId();
          body();
        }) {
    while (id_ == 0) Sleep(1);
    handle_.reset(OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, id_));
  }
  ~ProbedThread() { thread_.join(); }
  HANDLE handle() const { return handle_.get(); }

 private:
  std::atomic<DWORD> id_{0};
  win32::OwnedKernelHandle handle_;
  std::thread thread_;
};

TEST(WaitingThreadTest, ThreadWaitingForAnEventIsBlocked) {
  win32::OwnedKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event);
  ProbedThread waiter([&event] { WaitForSingleObject(event.get(), INFINITE); });
  EXPECT_TRUE(waiter.handle());
  EXPECT_TRUE(WaitUntilBlockedInWait(waiter.handle()));
  SetEvent(event.get());
}

TEST(WaitingThreadTest, ThreadWaitingForALockIsBlocked) {
  SRWLOCK lock = SRWLOCK_INIT;
  AcquireSRWLockExclusive(&lock);
  {
    ProbedThread waiter([&lock] {
      AcquireSRWLockExclusive(&lock);
      ReleaseSRWLockExclusive(&lock);
    });
    EXPECT_TRUE(waiter.handle());
    EXPECT_TRUE(WaitUntilBlockedInWait(waiter.handle()));
    ReleaseSRWLockExclusive(&lock);
  }
}

// Neither a thread that computes nor one that sleeps waits for anything: the probe, asked
// many times, never says so.
TEST(WaitingThreadTest, RunningOrSleepingThreadIsNotBlocked) {
  std::atomic<bool> stop{false};
  std::atomic<unsigned> spins{0};
  {
    ProbedThread spinner([&] {
      while (!stop) spins.fetch_add(1);
    });
    ProbedThread sleeper([&] {
      while (!stop) Sleep(1);
    });
    EXPECT_TRUE(spinner.handle());
    EXPECT_TRUE(sleeper.handle());
    for (int i = 0; i < 50; ++i) {
      EXPECT_FALSE(IsBlockedInWait(spinner.handle())) << "look " << i;
      EXPECT_FALSE(IsBlockedInWait(sleeper.handle())) << "look " << i;
    }
    stop = true;
  }
  EXPECT_GT(spins.load(), 0u);
}

}  // namespace
}  // namespace standin
