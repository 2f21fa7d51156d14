#pragma once
// Text between the bridge's UTF-8 and the wide strings of the Windows API.

#include <string>
#include <string_view>

// `utf8` (valid UTF-8) as UTF-16.
std::wstring Widen(std::string_view utf8);
