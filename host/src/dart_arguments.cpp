#include "dart_arguments.h"

// windows.h must come before shellapi.h.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>

#include "win32_handles.h"

std::string ToUtf8(const wchar_t* utf16) {
  if (utf16 == nullptr) {
    return std::string();
  }
  // Asked with the terminator included; a failure (invalid UTF-16) yields 0 here.
  const int length_with_terminator =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, nullptr, 0, nullptr, nullptr);
  const int length = length_with_terminator - 1;
  if (length <= 0) {
    return std::string();
  }
  std::string utf8(static_cast<size_t>(length), '\0');
  const int converted = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16,
                                              static_cast<int>(std::wcslen(utf16)), utf8.data(),
                                              length, nullptr, nullptr);
  if (converted == 0) {
    return std::string();
  }
  return utf8;
}

std::vector<std::string> DartArgumentsFromCommandLine(const wchar_t* command_line) {
  int argc = 0;
  ScopedLocalMemory<LPWSTR> argv(::CommandLineToArgvW(command_line, &argc));
  if (!argv) {
    return {};
  }
  std::vector<std::string> arguments;
  // The first entry is the program path, which the application never gets.
  for (int i = 1; i < argc; ++i) {
    arguments.push_back(ToUtf8(argv.get()[i]));
  }
  return arguments;
}

std::vector<std::string> CollectDartArguments() {
  return DartArgumentsFromCommandLine(::GetCommandLineW());
}
