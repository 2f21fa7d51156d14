#pragma once
// The primary mouse button as the user presses it: through the system's input queue, so that
// the key state and the messages of whichever window is under the cursor follow.

#include <windows.h>

inline bool SendPrimaryButton(bool down) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  return ::SendInput(1, &input, sizeof(input)) == 1;
}

// Whether the thread of a window runs the system's move or size loop.
inline bool InMoveLoop(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
  return thread != 0 && ::GetGUIThreadInfo(thread, &info) && (info.flags & GUI_INMOVESIZE) != 0;
}
