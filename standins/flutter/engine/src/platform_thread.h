#pragma once
// The platform thread: the thread that made the first engine, and the work queued for it.

#include <windows.h>

#include <memory>

namespace standin {

void EnsurePlatformThread();  // the first call's thread becomes the platform thread
bool HasPlatformThread();
bool OnPlatformThread();
bool PostTask(void (*task)(void*), void* context);
// PostTask for a context that the task takes over (as a std::unique_ptr of its own): kept
// here until the post succeeds, and freed here when it fails.
template <typename Context>
bool PostTaskOwning(void (*task)(void*), std::unique_ptr<Context> context) {
  if (!PostTask(task, context.get())) return false;
  context.release();
  return true;
}
// Runs task on the platform thread as a sent message (so also while the platform thread is in
// StandinWaitPumpingPlatformCalls); false when it did not run within the time. The task may
// still run after a time-out, so context must be the task's own.
bool SendTask(void (*task)(void*), void* context, DWORD timeout_ms);
void RunPostedTasks();  // runs what is queued for the platform thread now

}  // namespace standin
