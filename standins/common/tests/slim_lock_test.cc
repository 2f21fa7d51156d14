// The locks for long-lived shared state (slim_lock.h): they exclude other threads, and threads
// that wait for them leave no kernel handle behind.
#include "slim_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kernel_handles.h"
#include "waiting_thread.h"
#include "win32/owners.h"

namespace standin {
namespace {

// A thread that waits for `lock` while this one holds it. The thread starts before and ends
// after the counts, so that what the C++ runtime makes once when threads start and end
// together is not counted.
template <typename Lock>
class Waiter {
 public:
  explicit Waiter(Lock& lock) : lock_(lock), thread_([this] { Run(); }) {
    WaitForSingleObject(started_.get(), INFINITE);
    thread_handle_.reset(OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, thread_id_));
  }
  ~Waiter() {
    SetEvent(go_.get());
    thread_.join();
  }

  // Holds the lock, lets the thread ask for it, and lets go once the thread is blocked in
  // lock(): then its wait has really contended.
  void WaitForIt() {
    lock_.lock();
    SetEvent(go_.get());
    while (!asking_) SwitchToThread();
    EXPECT_TRUE(WaitUntilBlockedInWait(thread_handle_.get()))
        << "the thread never waited for the lock";
    EXPECT_FALSE(got_);
    lock_.unlock();
    WaitForSingleObject(done_.get(), INFINITE);
    EXPECT_TRUE(got_);
  }

 private:
  void Run() {
    thread_id_ = GetCurrentThreadId();
    SetEvent(started_.get());
    WaitForSingleObject(go_.get(), INFINITE);
    ResetEvent(go_.get());
    asking_ = true;  // from here on, the only wait of this thread is the lock's
    lock_.lock();
    got_ = true;
    lock_.unlock();
    SetEvent(done_.get());
  }

  Lock& lock_;
  win32::OwnedKernelHandle started_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  win32::OwnedKernelHandle go_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  win32::OwnedKernelHandle done_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::atomic<DWORD> thread_id_{0};
  win32::OwnedKernelHandle thread_handle_;
  std::atomic<bool> asking_{false};
  std::atomic<bool> got_{false};
  std::thread thread_;
};

template <typename Lock>
void ExpectWaitingMakesNoKernelHandle() {
  {
    Lock first;  // whatever a process makes once, at its first wait of this kind
    Waiter<Lock>(first).WaitForIt();
  }
  Lock lock;
  Waiter<Lock> waiter(lock);
  const auto before = test_support::ListOwnKernelHandles();
  ASSERT_FALSE(before.empty());
  waiter.WaitForIt();
  const auto after = test_support::ListOwnKernelHandles();  // while the lock lives
  EXPECT_LE(after.size(), before.size());
  EXPECT_EQ(test_support::NewKernelHandles(before, after), "");
}

// Whether another thread can take the lock now; it lets it go again at once.
template <typename Lock>
bool AnotherThreadTakes(Lock& lock) {
  bool taken = false;
  std::thread([&] {
    taken = lock.try_lock();
    if (taken) lock.unlock();
  }).join();
  return taken;
}

template <typename Lock>
void ExpectTryLockFailsWhileAnotherThreadHoldsIt() {
  Lock lock;
  lock.lock();
  EXPECT_FALSE(AnotherThreadTakes(lock));
  lock.unlock();
  EXPECT_TRUE(AnotherThreadTakes(lock));
}

TEST(SlimMutexTest, WaitingForItMakesNoKernelHandle) {
  ExpectWaitingMakesNoKernelHandle<SlimMutex>();
}
TEST(SlimMutexTest, TryLockFailsWhileAnotherThreadHoldsIt) {
  ExpectTryLockFailsWhileAnotherThreadHoldsIt<SlimMutex>();
}
TEST(RecursiveLockTest, WaitingForItMakesNoKernelHandle) {
  ExpectWaitingMakesNoKernelHandle<RecursiveLock>();
}
TEST(RecursiveLockTest, TryLockFailsWhileAnotherThreadHoldsIt) {
  ExpectTryLockFailsWhileAnotherThreadHoldsIt<RecursiveLock>();
}

TEST(RecursiveLockTest, TheHolderTakesItAgainAndOthersWaitForTheLastUnlock) {
  RecursiveLock lock;
  lock.lock();
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
  EXPECT_FALSE(AnotherThreadTakes(lock));  // still held once
  lock.unlock();
  EXPECT_TRUE(AnotherThreadTakes(lock));
}

}  // namespace
}  // namespace standin
