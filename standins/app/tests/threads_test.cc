// The locks for long-lived shared state and the automation endpoint's workers: they work,
// and threads that wait for them leave no kernel handle behind.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "automation_task_queue.h"
#include "kernel_handles.h"
#include "slim_lock.h"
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
  }
  ~Waiter() {
    SetEvent(go_.get());
    thread_.join();
  }

  // Holds the lock, lets the thread ask for it, and lets go once it waits.
  void WaitForIt() {
    lock_.lock();
    SetEvent(go_.get());
    WaitForSingleObject(asking_.get(), INFINITE);
    Sleep(100);  // the thread is now blocked in lock()
    EXPECT_FALSE(got_);
    lock_.unlock();
    WaitForSingleObject(done_.get(), INFINITE);
    EXPECT_TRUE(got_);
  }

 private:
  void Run() {
    SetEvent(started_.get());
    WaitForSingleObject(go_.get(), INFINITE);
    ResetEvent(go_.get());
    SetEvent(asking_.get());
    lock_.lock();
    got_ = true;
    lock_.unlock();
    SetEvent(done_.get());
  }

  Lock& lock_;
  win32::OwnedKernelHandle started_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  win32::OwnedKernelHandle go_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  win32::OwnedKernelHandle asking_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  win32::OwnedKernelHandle done_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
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

TEST(AutomationTaskQueueTest, RunsAsManyTasksAtOnceAsItHasWorkers) {
  constexpr size_t kWorkers = 4;
  AutomationTaskQueue queue(kWorkers);
  std::atomic<size_t> arrived{0};
  std::atomic<size_t> saw_all{0};
  SlimMutex lock;
  std::set<DWORD> threads;
  for (size_t i = 0; i < kWorkers; ++i) {
    queue.enqueue([&] {
      {
        std::lock_guard<SlimMutex> hold(lock);
        threads.insert(GetCurrentThreadId());
      }
      ++arrived;
      // Each task waits for all the others: only workers that run side by side get past.
      for (int waited = 0; arrived < kWorkers && waited < 10000; waited += 5) Sleep(5);
      if (arrived == kWorkers) ++saw_all;
    });
  }
  queue.shutdown();
  EXPECT_EQ(saw_all, kWorkers);
  EXPECT_EQ(threads.size(), kWorkers);
  EXPECT_EQ(threads.count(GetCurrentThreadId()), 0u);
}

TEST(AutomationTaskQueueTest, ShutdownRunsWhatIsQueuedThenEnds) {
  AutomationTaskQueue queue(1);
  win32::OwnedKernelHandle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<int> ran{0};
  queue.enqueue([&] { WaitForSingleObject(go.get(), INFINITE); });
  for (int i = 0; i < 10; ++i) queue.enqueue([&] { ++ran; });
  EXPECT_EQ(ran, 0);
  SetEvent(go.get());
  queue.shutdown();
  EXPECT_EQ(ran, 10);
  queue.shutdown();  // a second shutdown, as from the destructor, finds nothing to do
  EXPECT_EQ(ran, 10);
}

TEST(AutomationTaskQueueTest, BusyWorkersMakeNoKernelHandle) {
  constexpr int kProducers = 4;
  constexpr int kTasks = 2000;
  AutomationTaskQueue queue(8);
  std::atomic<int> ran{0};
  std::atomic<int> ready{0};
  win32::OwnedKernelHandle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  win32::OwnedKernelHandle end(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // The producers start before and end after the counts (see Waiter).
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&] {
      ++ready;
      WaitForSingleObject(go.get(), INFINITE);
      for (int i = 0; i < kTasks; ++i) queue.enqueue([&] { ++ran; });
      WaitForSingleObject(end.get(), INFINITE);
    });
  }
  for (int waited = 0; ready < kProducers && waited < 10000; waited += 5) Sleep(5);
  Sleep(50);  // every producer waits for go, every worker for a task
  const auto before = test_support::ListOwnKernelHandles();
  ASSERT_FALSE(before.empty());
  SetEvent(go.get());
  for (int waited = 0; ran < kProducers * kTasks && waited < 30000; waited += 5) Sleep(5);
  EXPECT_EQ(ran, kProducers * kTasks);
  const auto after = test_support::ListOwnKernelHandles();
  SetEvent(end.get());
  for (std::thread& producer : producers) producer.join();
  EXPECT_LE(after.size(), before.size());
  EXPECT_EQ(test_support::NewKernelHandles(before, after), "");
}

}  // namespace
}  // namespace standin
