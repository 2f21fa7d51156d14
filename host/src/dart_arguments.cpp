#include "dart_arguments.h"

// windows.h must come before shellapi.h.
#include <windows.h>
#include <shellapi.h>

#include "win32/owners.h"
#include "win32/utf_conversion.h"

std::string ToUtf8(const wchar_t* utf16) {
  if (utf16 == nullptr) {
    return std::string();
  }
  // Invalid UTF-16 yields empty.
  return win32::Utf16ToUtf8(utf16).value_or(std::string());
}

std::vector<std::string> DartArgumentsFromCommandLine(const wchar_t* command_line) {
  int argc = 0;
  win32::OwnedLocalMemory<LPWSTR> argv(::CommandLineToArgvW(command_line, &argc));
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
