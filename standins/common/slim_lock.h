#pragma once
// Locks for state that several threads share for a long time (a server's queue, the engine
// registry). std::mutex is a winpthreads mutex in these builds: it makes a kernel event the
// first time a thread has to wait for it and keeps it while the mutex lives, so a long-lived
// mutex gains a handle at a moment that only the scheduler decides. An SRW lock and a
// critical section make none, however often threads wait for them.

#include <windows.h>

namespace standin {

// Exclusive, not recursive; works with std::lock_guard and std::unique_lock.
class SlimMutex {
 public:
  SlimMutex() = default;
  SlimMutex(const SlimMutex&) = delete;
  SlimMutex& operator=(const SlimMutex&) = delete;

  void lock() { AcquireSRWLockExclusive(&lock_); }
  bool try_lock() { return TryAcquireSRWLockExclusive(&lock_) != 0; }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }
  SRWLOCK* native_handle() { return &lock_; }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};

// Recursive. std::recursive_mutex is worse than std::mutex here: its destructor never
// releases the winpthreads mutex, so the event of one that was ever waited for outlives it.
class RecursiveLock {
 public:
  RecursiveLock() { InitializeCriticalSection(&section_); }
  ~RecursiveLock() { DeleteCriticalSection(&section_); }
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;

  void lock() { EnterCriticalSection(&section_); }
  bool try_lock() { return TryEnterCriticalSection(&section_) != 0; }
  void unlock() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};

}  // namespace standin
