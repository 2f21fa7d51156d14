#include "message_loop.h"

#include <windows.h>

namespace {

constexpr UINT kWakeUpMs = 100;

// The thread timer of WakeMessageLoopUntilItEnds; 0 while none runs.
UINT_PTR wake_up_timer = 0;

}  // namespace

void RunMessageLoop(Win32Window& main_window) {
  MSG message;
  while (main_window.NativeHandle() != nullptr && ::GetMessageW(&message, nullptr, 0, 0)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  if (wake_up_timer != 0) {
    ::KillTimer(nullptr, wake_up_timer);
    wake_up_timer = 0;
  }
}

void WakeMessageLoopUntilItEnds() {
  // A thread timer without a procedure: its WM_TIMER only makes GetMessageW return.
  if (wake_up_timer == 0) wake_up_timer = ::SetTimer(nullptr, 0, kWakeUpMs, nullptr);
}
