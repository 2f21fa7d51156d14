#pragma once
// The host's command line as the application's UTF-8 entrypoint arguments.

#include <string>
#include <vector>

// UTF-8 form of a null-terminated UTF-16 string; empty for null, empty input or invalid UTF-16.
std::string ToUtf8(const wchar_t* utf16);

// The arguments after the program path in the given command line, each as UTF-8.
std::vector<std::string> DartArgumentsFromCommandLine(const wchar_t* command_line);

// The Dart entrypoint arguments of this process: its command line after the program path.
std::vector<std::string> CollectDartArguments();
