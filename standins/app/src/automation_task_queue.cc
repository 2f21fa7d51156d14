/*
 * A fixed set of worker threads takes tasks from one first-in, first-out queue under a lock and
 * runs them outside it. Adding a task wakes one sleeper; shutdown raises the ending flag, wakes
 * them all and joins.
 */
#include "automation_task_queue.h"

#include <mutex>
#include <utility>

namespace standin {

AutomationTaskQueue::AutomationTaskQueue(size_t workers) {
  workers_.reserve(workers);
  for (size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

AutomationTaskQueue::~AutomationTaskQueue() { shutdown(); }

void AutomationTaskQueue::enqueue(std::function<void()> task) {
  {
    std::lock_guard<SlimMutex> hold(lock_);
    tasks_.push_back(std::move(task));
  }
  WakeConditionVariable(&changed_);
}

void AutomationTaskQueue::shutdown() {
  {
    std::lock_guard<SlimMutex> hold(lock_);
    ending_ = true;
  }
  WakeAllConditionVariable(&changed_);
  for (std::thread& worker : workers_) {
    // The destructor calls shutdown again after an explicit one; joined threads are skipped.
    if (worker.joinable()) worker.join();
  }
}

void AutomationTaskQueue::Work() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<SlimMutex> hold(lock_);
      // Rechecked after each wake, which may be spurious or find the task already taken.
      while (tasks_.empty() && !ending_) {
        SleepConditionVariableSRW(&changed_, lock_.native_handle(), INFINITE, 0);
      }
      if (tasks_.empty()) return;  // ending, and nothing left to run
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace standin
