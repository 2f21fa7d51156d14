// A small Windows-side helper for the host's process tests: looks at and nudges the running
// host's main window from another process, holds the instance mutex, and starts the host with
// command lines that cannot be written from the Linux side (such as unpaired surrogates).
//
//   window_probe state                   {"found":..,"iconic":..,"visible":..,"foreground":..}
//   window_probe minimize                minimises the main window
//   window_probe quit <code>             posts a quit message with <code> to the window's thread
//   window_probe hold-mutex <ms>         holds the instance mutex (prints "held") for <ms>
//   window_probe launch <exe> <arg>...   starts <exe> with the arguments, \uXXXX decoded,
//                                        waits for it and ends with its exit code
#include <windows.h>

#include "win32_handles.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

HWND MainWindow() { return ::FindWindowW(L"FLUTTER_RUNNER_WIN32_WINDOW", L"Vembra Notes"); }

int PrintState() {
  HWND window = MainWindow();
  std::printf("{\"found\":%s,\"iconic\":%s,\"visible\":%s,\"foreground\":%s}\n",
              window ? "true" : "false", window && ::IsIconic(window) ? "true" : "false",
              window && ::IsWindowVisible(window) ? "true" : "false",
              window && ::GetForegroundWindow() == window ? "true" : "false");
  return 0;
}

// "\uD800" in an argument stands for that UTF-16 unit.
std::wstring Decode(const wchar_t* text) {
  std::wstring out;
  for (const wchar_t* p = text; *p != 0; ++p) {
    if (p[0] == L'\\' && p[1] == L'u' && std::wcslen(p) >= 6) {
      out.push_back(static_cast<wchar_t>(std::wcstoul(std::wstring(p + 2, 4).c_str(), nullptr, 16)));
      p += 5;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

int Launch(int argc, wchar_t** argv) {
  std::wstring command_line = L"\"" + std::wstring(argv[2]) + L"\"";
  for (int i = 3; i < argc; ++i) {
    command_line += L" \"" + Decode(argv[i]) + L"\"";
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(argv[2], command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    std::fprintf(stderr, "CreateProcessW failed: %lu\n", ::GetLastError());
    return 100;
  }
  const ScopedKernelHandle thread(process.hThread);
  const ScopedKernelHandle child(process.hProcess);
  ::WaitForSingleObject(child.get(), INFINITE);
  DWORD exit_code = 101;
  ::GetExitCodeProcess(child.get(), &exit_code);
  return static_cast<int>(exit_code);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"state") return PrintState();
  if (command == L"minimize") {
    HWND window = MainWindow();
    return window != nullptr && ::ShowWindow(window, SW_MINIMIZE) >= 0 && ::IsIconic(window) ? 0 : 1;
  }
  if (command == L"quit" && argc > 2) {
    HWND window = MainWindow();
    const DWORD thread = window != nullptr ? ::GetWindowThreadProcessId(window, nullptr) : 0;
    return thread != 0 && ::PostThreadMessageW(thread, WM_QUIT, std::wcstoul(argv[2], nullptr, 10), 0)
               ? 0
               : 1;
  }
  if (command == L"hold-mutex" && argc > 2) {
    const ScopedKernelHandle mutex(::CreateMutexW(nullptr, TRUE, L"VembraNotes_SingleInstance_Mutex"));
    std::printf("held\n");
    std::fflush(stdout);
    ::Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    return 0;
  }
  if (command == L"launch" && argc > 2) return Launch(argc, argv);
  std::fprintf(stderr, "unknown command\n");
  return 2;
}
