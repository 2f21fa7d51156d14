#pragma once
// The system's description of a Win32 or WinHTTP error code, as UTF-8.

#include <cstdint>
#include <string>

// "{description} (os error {code})", or "os error {code}" when the system has no text for it.
std::string OsErrorText(std::uint32_t code);
