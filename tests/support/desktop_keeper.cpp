// Keeps the Wine prefix's desktop process alive for a whole test run.
//
// The desktop process starts with the first window of a prefix and ends a while after the
// last one is gone. Started by a test program, it inherits that program's output pipes, so
// the test runner waits for it to end: every window test would pay the desktop's lifetime.
// This program owns one hidden window until it is ended, so the desktop is started once,
// by the test script, with no pipe of any test attached.
#include <windows.h>

#include "win32/owners.h"

// Its one argument, a file path, is created once the window (and so the desktop) exists.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR ready_file, int) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = instance;
  window_class.lpszClassName = L"VembraTestDesktopKeeper";
  if (!RegisterClassW(&window_class)) return 1;
  // Hidden, never activated: tests see no window of theirs change.
  HWND window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, window_class.lpszClassName,
                                L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  if (ready_file && *ready_file) {
    const win32::OwnedKernelHandle file(
        CreateFileW(ready_file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
