// Moves a top-level window of another process on the Wine desktop, as a person would drag
// it, so that a screenshot shows windows side by side. Keeps the window's size, z-order and
// activation.
//
//   window_mover <hwnd> <x> <y>     prints {"left":..,"top":..,"right":..,"bottom":..}
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

bool ParseInt(const wchar_t* text, long long& value) {
  wchar_t* end = nullptr;
  value = std::wcstoll(text, &end, 10);
  return end != text && *end == L'\0';
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  long long hwnd_value = 0, x = 0, y = 0;
  if (argc != 4 || !ParseInt(argv[1], hwnd_value) || !ParseInt(argv[2], x) || !ParseInt(argv[3], y)) {
    std::fputs("usage: window_mover <hwnd> <x> <y>\n", stderr);
    return 2;
  }
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(hwnd_value));
  if (!IsWindow(window)) {
    std::fputs("window_mover: no such window\n", stderr);
    return 1;
  }
  if (!SetWindowPos(window, nullptr, static_cast<int>(x), static_cast<int>(y), 0, 0,
                    SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)) {
    std::fprintf(stderr, "window_mover: SetWindowPos failed with %lu\n", GetLastError());
    return 1;
  }
  RECT rect{};
  GetWindowRect(window, &rect);
  std::printf("{\"left\":%ld,\"top\":%ld,\"right\":%ld,\"bottom\":%ld}\n", rect.left, rect.top,
              rect.right, rect.bottom);
  return 0;
}
