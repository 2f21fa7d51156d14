// A console program for the host's process tests: makes sure it has a console of its own,
// then starts the given program in the current directory, waits for it and ends with its
// exit code.
//
//   console_parent [--detached] <exe> [arg]...
//
// Without --detached the program is started as a shell in that console would start it.
// Wine then hands a window program the console outright, where Windows gives it none.
// --detached starts it with no console, as Windows starts a window program: it then shares
// this console only if it attaches to it itself.
//
// Exit codes of its own: 100 no console could be had, 101 the program could not be started,
// 102 its exit code could not be read, 2 usage.
#include <windows.h>

#include <cstdio>
#include <string>

#include "win32/owners.h"

namespace {

// Quotes one argument so that the usual command-line parsing gives it back unchanged.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote itself escaped.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');  // before the closing quote
  out.push_back(L'"');
  return out;
}

// The count of processes on the console is the one view Wine gives for every kind of console.
bool HasConsole() {
  DWORD ids[1];
  return ::GetConsoleProcessList(ids, 1) != 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int first = 1;
  const bool detached = argc > 1 && std::wstring(argv[1]) == L"--detached";
  if (detached) ++first;
  if (argc <= first) {
    std::fprintf(stderr, "usage: console_parent [--detached] <exe> [arg]...\n");
    return 2;
  }
  // Started without a usable console (e.g. with pipes only), make one. Wine may hand such a
  // program a placeholder that refuses AllocConsole until it is let go.
  if (!HasConsole()) {
    ::FreeConsole();
    ::AllocConsole();
  }
  if (!HasConsole()) {
    std::fprintf(stderr, "no console: %lu\n", ::GetLastError());
    return 100;
  }

  std::wstring command_line = Quoted(argv[first]);
  for (int i = first + 1; i < argc; ++i) command_line += L" " + Quoted(argv[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(argv[first], command_line.data(), nullptr, nullptr, FALSE,
                        detached ? DETACHED_PROCESS : 0, nullptr, nullptr, &startup, &started)) {
    std::fprintf(stderr, "CreateProcessW failed: %lu\n", ::GetLastError());
    return 101;
  }
  const win32::OwnedKernelHandle process(started.hProcess);
  const win32::OwnedKernelHandle thread(started.hThread);

  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD exit_code = 0;
  if (!::GetExitCodeProcess(process.get(), &exit_code)) return 102;
  return static_cast<int>(exit_code);
}
