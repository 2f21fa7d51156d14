// A small Windows-side helper for the host's process tests: looks at and nudges the running
// host's main window from another process, holds the instance mutex, and starts the host with
// command lines that cannot be written from the Linux side (such as unpaired surrogates).
//
//   window_probe state                   {"found":..,"iconic":..,"visible":..,"foreground":..,
//                                        "main_windows": how many exist,"pid": the found one's}
//   window_probe mutex-free              {"free":..}: nobody holds the instance mutex
//   window_probe responds                {"responds":..}: the main window's thread handles a
//                                        message within two seconds
//   window_probe minimize                minimises the main window
//   window_probe quit <code>             posts a quit message with <code> to the window's thread
//   window_probe hold-mutex <ms>         holds the instance mutex (prints "held") for <ms>
//   window_probe launch <exe> <arg>...   starts <exe> with the arguments, \uXXXX decoded,
//                                        waits for it and ends with its exit code
//   window_probe resources <pid>         {"gdi_objects":..,"kernel_handles":..,"windows":..,
//                                        "threads":..} of that process (-1: not readable)
//   window_probe button down|up [x y]    presses or releases the primary mouse button, as the
//                                        user would (SendInput), with the cursor at x, y if given
//   window_probe moving <hwnd>           {"moving":..}: the window's thread runs a move or
//                                        size loop
//   window_probe time-start <exe>        starts <exe> and prints the milliseconds until its
//                                        main window is visible (the process is left running)
//   window_probe time-run <exe>          starts <exe>, waits for its end and prints
//                                        {"ms":..,"exit_code":..}
#include <windows.h>

#include "process_resources.h"
#include "support/mouse_input.h"
#include "win32/owners.h"
#include "win32_window.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr wchar_t kMutexName[] = L"VembraNotes_SingleInstance_Mutex";

HWND MainWindow() { return ::FindWindowW(kRunnerWindowClass, kMainWindowTitle); }

BOOL CALLBACK CountMainWindow(HWND window, LPARAM count) {
  wchar_t class_name[64] = {};
  wchar_t title[64] = {};
  ::GetClassNameW(window, class_name, 64);
  ::GetWindowTextW(window, title, 64);
  if (std::wcscmp(class_name, kRunnerWindowClass) == 0 && std::wcscmp(title, kMainWindowTitle) == 0) {
    ++*reinterpret_cast<int*>(count);
  }
  return TRUE;
}

int PrintState() {
  HWND window = MainWindow();
  int main_windows = 0;
  ::EnumWindows(CountMainWindow, reinterpret_cast<LPARAM>(&main_windows));
  DWORD process_id = 0;
  if (window != nullptr) ::GetWindowThreadProcessId(window, &process_id);
  std::printf(
      "{\"found\":%s,\"iconic\":%s,\"visible\":%s,\"foreground\":%s,\"main_windows\":%d,"
      "\"pid\":%lu}\n",
      window ? "true" : "false", window && ::IsIconic(window) ? "true" : "false",
      window && ::IsWindowVisible(window) ? "true" : "false",
      window && ::GetForegroundWindow() == window ? "true" : "false", main_windows, process_id);
  return 0;
}

// {"responds":..}: the main window's thread handles a message within two seconds.
int PrintResponds() {
  DWORD_PTR ignored = 0;
  HWND window = MainWindow();
  const bool responds = window != nullptr &&
      ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored) != 0;
  std::printf("{\"responds\":%s}\n", responds ? "true" : "false");
  return 0;
}

// {"free":..}: no process holds the instance mutex (a start now would be the first instance).
int PrintMutexFree() {
  const win32::OwnedKernelHandle mutex(::CreateMutexW(nullptr, FALSE, kMutexName));
  const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
  std::printf("{\"free\":%s}\n", mutex && !existed ? "true" : "false");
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

int PrintResources(const wchar_t* process_id) {
  const ProcessResources counted =
      CountProcessResources(static_cast<DWORD>(std::wcstoul(process_id, nullptr, 10)));
  std::printf("{\"gdi_objects\":%lld,\"kernel_handles\":%lld,\"windows\":%lld,\"threads\":%lld}\n",
              counted.gdi_objects, counted.kernel_handles, counted.windows, counted.threads);
  return 0;
}

int PressPrimaryButton(const std::wstring& direction, int argc, wchar_t** argv) {
  if (argc > 4) {
    ::SetCursorPos(static_cast<int>(std::wcstol(argv[3], nullptr, 10)),
                   static_cast<int>(std::wcstol(argv[4], nullptr, 10)));
  }
  return SendPrimaryButton(direction == L"down") ? 0 : 1;
}

int PrintMoving(const wchar_t* window_text) {
  const auto window =
      reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(window_text, nullptr, 10)));
  if (!::IsWindow(window)) return 1;
  std::printf("{\"moving\":%s}\n", InMoveLoop(window) ? "true" : "false");
  return 0;
}

// A started program, with its two handles owned.
struct StartedProgram {
  win32::OwnedKernelHandle thread;
  win32::OwnedKernelHandle process;
};

bool Start(const wchar_t* exe, std::wstring command_line, StartedProgram* started) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(exe, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    std::fprintf(stderr, "CreateProcessW failed: %lu\n", ::GetLastError());
    return false;
  }
  started->thread.reset(process.hThread);
  started->process.reset(process.hProcess);
  return true;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

DWORD WaitForExitCode(HANDLE process) {
  ::WaitForSingleObject(process, INFINITE);
  DWORD exit_code = 101;
  ::GetExitCodeProcess(process, &exit_code);
  return exit_code;
}

double MillisecondsSince(const LARGE_INTEGER& started) {
  LARGE_INTEGER frequency, now;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&now);
  return (now.QuadPart - started.QuadPart) * 1000.0 / frequency.QuadPart;
}

int TimeStart(const wchar_t* exe) {
  LARGE_INTEGER started;
  ::QueryPerformanceCounter(&started);
  StartedProgram program;
  if (!Start(exe, Quoted(exe), &program)) return 100;
  for (;;) {
    HWND window = MainWindow();
    if (window != nullptr && ::IsWindowVisible(window)) break;
    if (::WaitForSingleObject(program.process.get(), 2) == WAIT_OBJECT_0) return 101;
  }
  std::printf("%.1f\n", MillisecondsSince(started));
  return 0;
}

int TimeRun(const wchar_t* exe) {
  LARGE_INTEGER started;
  ::QueryPerformanceCounter(&started);
  StartedProgram program;
  if (!Start(exe, Quoted(exe), &program)) return 100;
  const DWORD exit_code = WaitForExitCode(program.process.get());
  std::printf("{\"ms\":%.1f,\"exit_code\":%lu}\n", MillisecondsSince(started), exit_code);
  return 0;
}

int Launch(int argc, wchar_t** argv) {
  std::wstring command_line = Quoted(argv[2]);
  for (int i = 3; i < argc; ++i) {
    command_line += L" " + Quoted(Decode(argv[i]));
  }
  StartedProgram program;
  if (!Start(argv[2], command_line, &program)) return 100;
  return static_cast<int>(WaitForExitCode(program.process.get()));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"state") return PrintState();
  if (command == L"mutex-free") return PrintMutexFree();
  if (command == L"responds") return PrintResponds();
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
    const win32::OwnedKernelHandle mutex(::CreateMutexW(nullptr, TRUE, kMutexName));
    std::printf("held\n");
    std::fflush(stdout);
    ::Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    return 0;
  }
  if (command == L"launch" && argc > 2) return Launch(argc, argv);
  if (command == L"resources" && argc > 2) return PrintResources(argv[2]);
  if (command == L"button" && argc > 2) return PressPrimaryButton(argv[2], argc, argv);
  if (command == L"moving" && argc > 2) return PrintMoving(argv[2]);
  if (command == L"time-start" && argc > 2) return TimeStart(argv[2]);
  if (command == L"time-run" && argc > 2) return TimeRun(argv[2]);
  std::fprintf(stderr, "unknown command\n");
  return 2;
}
