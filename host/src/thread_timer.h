#pragma once
// The host's timer of a thread without a window, owned for the scope that needs it.

#include <windows.h>

// A timer of the calling thread without a window (SetTimer with no window), killed when the
// owner goes. Its WM_TIMER messages carry the id and no window.
class ScopedThreadTimer {
 public:
  ScopedThreadTimer() = default;
  explicit ScopedThreadTimer(UINT_PTR timer_id) : id(timer_id) {}
  ~ScopedThreadTimer() { reset(); }
  ScopedThreadTimer(const ScopedThreadTimer&) = delete;
  ScopedThreadTimer& operator=(const ScopedThreadTimer&) = delete;

  explicit operator bool() const { return id != 0; }
  UINT_PTR get() const { return id; }
  void reset(UINT_PTR replacement = 0) {
    if (id != 0) ::KillTimer(nullptr, id);
    id = replacement;
  }

 private:
  UINT_PTR id = 0;
};
