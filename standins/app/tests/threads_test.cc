// The automation endpoint's workers: they run side by side, finish what is queued, and leave
// no kernel handle behind however busy they are. (The locks they wait on are tested in
// standins/common/tests, beside slim_lock.h.)
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "automation_task_queue.h"
#include "kernel_handles.h"
#include "slim_lock.h"
#include "waiting_thread.h"
#include "win32/owners.h"

namespace standin {
namespace {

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

// Waits until each of the threads is blocked in a wait; whether they all were in time.
bool WaitUntilAllBlocked(const std::vector<DWORD>& thread_ids) {
  for (DWORD id : thread_ids) {
    const win32::OwnedKernelHandle thread(
        OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, id));
    if (!thread || !WaitUntilBlockedInWait(thread.get())) return false;
  }
  return true;
}

TEST(AutomationTaskQueueTest, BusyWorkersMakeNoKernelHandle) {
  constexpr int kProducers = 4;
  constexpr size_t kWorkers = 8;
  constexpr int kTasks = 2000;
  AutomationTaskQueue queue(kWorkers);
  std::atomic<int> ran{0};
  std::atomic<int> ready{0};
  win32::OwnedKernelHandle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  win32::OwnedKernelHandle end(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  SlimMutex lock;
  std::vector<DWORD> waiting_threads;  // under lock
  // The producers start before and end after the counts: what the C++ runtime makes once
  // when threads start and end together is not counted.
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&] {
      {
        std::lock_guard<SlimMutex> hold(lock);
        waiting_threads.push_back(GetCurrentThreadId());
      }
      ++ready;
      WaitForSingleObject(go.get(), INFINITE);
      for (int i = 0; i < kTasks; ++i) queue.enqueue([&] { ++ran; });
      WaitForSingleObject(end.get(), INFINITE);
    });
  }
  // One task per worker, held until all of them run: every worker has started and is known.
  std::atomic<size_t> arrived{0};
  for (size_t i = 0; i < kWorkers; ++i) {
    queue.enqueue([&] {
      {
        std::lock_guard<SlimMutex> hold(lock);
        waiting_threads.push_back(GetCurrentThreadId());
      }
      ++arrived;
      for (int waited = 0; arrived < kWorkers && waited < 10000; waited += 5) Sleep(5);
    });
  }
  for (int waited = 0; (ready < kProducers || arrived < kWorkers) && waited < 10000; waited += 5)
    Sleep(5);
  ASSERT_EQ(arrived, kWorkers);
  // Every producer waits for go, every worker for a task.
  {
    std::lock_guard<SlimMutex> hold(lock);
    ASSERT_TRUE(WaitUntilAllBlocked(waiting_threads)) << "a thread never came to wait";
  }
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
