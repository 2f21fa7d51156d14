#pragma once
// The automation endpoint's workers, in place of httplib's own pool. That pool waits on a
// std::mutex, which gains a kernel event at its first contended lock (see slim_lock.h): under
// load that can be in the middle of a test that counts the process's handles. These workers
// wait on an SRW lock and a condition variable, so the endpoint holds the same handles from
// its first request to its last.

#include <windows.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <httplib.h>
#include <thread>
#include <vector>

#include "slim_lock.h"

namespace standin {

class AutomationTaskQueue : public httplib::TaskQueue {
 public:
  explicit AutomationTaskQueue(size_t workers);
  ~AutomationTaskQueue() override;  // shuts down if nobody did
  AutomationTaskQueue(const AutomationTaskQueue&) = delete;
  AutomationTaskQueue& operator=(const AutomationTaskQueue&) = delete;

  void enqueue(std::function<void()> task) override;
  // Runs what is queued, then ends and joins the workers.
  void shutdown() override;

 private:
  void Work();

  SlimMutex lock_;
  CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
  std::deque<std::function<void()>> tasks_;  // under lock_
  bool ending_ = false;                      // under lock_
  std::vector<std::thread> workers_;
};

}  // namespace standin
