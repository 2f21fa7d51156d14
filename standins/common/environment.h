#pragma once
// The stand-ins' settings from the process environment, read when they are needed.

#include <optional>
#include <string>

namespace standin {

// The variable's whole value; nothing when it is not set.
std::optional<std::wstring> EnvironmentValue(const wchar_t* name);

// A port number from 0 to 65535 in decimal; `fallback` when the variable is not set or holds
// anything else.
int PortSetting(const wchar_t* name, int fallback);

}  // namespace standin
