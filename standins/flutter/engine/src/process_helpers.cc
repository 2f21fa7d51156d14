// Process-wide helpers: monitor DPI and the C runtime's output streams.
#include <fcntl.h>
#include <io.h>
#include <shellscalingapi.h>

#include <cstdio>
#include <iostream>

#include "flutter_windows.h"
#include "win32/owners.h"

namespace {

// Answers DPI queries for a monitor or window and reattaches C and C++ output to the process's
// standard handles. The window query resolves a monitor and hands it to the monitor query, which
// falls back to 96. The resync repairs descriptors 1 and 2 first, then clears the C++ streams that
// sit on top of them.
constexpr UINT kDefaultDpi = 96;

// Points C runtime descriptor fd (and its FILE) at the process's current standard handle.
void ResyncDescriptor(int fd, DWORD standard_handle, FILE* stream) {
  HANDLE current = GetStdHandle(standard_handle);
  if (current == nullptr || current == INVALID_HANDLE_VALUE) return;
  // Buffered text must leave through the old descriptor before _dup2 replaces it.
  fflush(stream);
  if (_get_osfhandle(fd) != reinterpret_cast<intptr_t>(current)) {
    HANDLE duplicate = nullptr;
    // The duplicate gives the descriptor a handle of its own to close, so the process's standard
    // handle stays open.
    if (!DuplicateHandle(GetCurrentProcess(), current, GetCurrentProcess(), &duplicate, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      return;
    }
    win32::OwnedKernelHandle owned(duplicate);
    int new_fd = _open_osfhandle(reinterpret_cast<intptr_t>(duplicate), _O_TEXT);
    if (new_fd < 0) return;
    owned.release();  // the descriptor owns it now
    _dup2(new_fd, fd);
    // After _dup2, fd holds its own copy, so only the temporary descriptor goes.
    _close(new_fd);
  }
  clearerr(stream);
}

}  // namespace

extern "C" {

UINT FlutterDesktopGetDpiForMonitor(HMONITOR monitor) {
  UINT dpi_x = 0;
  UINT dpi_y = 0;
  if (monitor && SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) && dpi_x) {
    return dpi_x;
  }
  return kDefaultDpi;
}

UINT FlutterDesktopGetDpiForHWND(HWND hwnd) {
  HMONITOR monitor = hwnd ? MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST)
                          : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  return FlutterDesktopGetDpiForMonitor(monitor);
}

void FlutterDesktopResyncOutputStreams() {
  ResyncDescriptor(1, STD_OUTPUT_HANDLE, stdout);
  ResyncDescriptor(2, STD_ERROR_HANDLE, stderr);
  std::ios::sync_with_stdio(true);
  std::cout.clear();
  std::cerr.clear();
}

}  // extern "C"
