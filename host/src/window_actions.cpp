#include "window_actions.h"

namespace {

// The move loop that WM_NCLBUTTONDOWN starts lasts until the button goes up; without a
// button held down it would wait for a press that may never come.
bool PrimaryButtonDown() {
  const int primary = ::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  return (::GetAsyncKeyState(primary) & 0x8000) != 0;
}

}  // namespace

void EnterBorderlessFullscreen(HWND window) {
  ::SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
  HMONITOR monitor = ::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  MONITORINFO monitor_info{};
  monitor_info.cbSize = sizeof(monitor_info);
  if (::GetMonitorInfoW(monitor, &monitor_info)) {
    const RECT& full = monitor_info.rcMonitor;
    ::SetWindowPos(window, nullptr, full.left, full.top, full.right - full.left,
                   full.bottom - full.top, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  }
}

void StartDragging(HWND window) {
  if (PrimaryButtonDown()) {
    ::ReleaseCapture();
    ::SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
  }
}
