#pragma once
// The system's description of an error, in one form whatever kind of code it is:
// "{description} (os error {code})", or "os error {code}" when the system has no text for it.

#include <cstdint>
#include <string>

// A Win32 or WinHTTP error code (GetLastError).
std::string OsErrorText(std::uint32_t code);

// A COM or shell result (HRESULT), its code written in hexadecimal as it is looked up.
std::string HresultText(long result);

// A C runtime error number (errno).
std::string ErrnoText(int error);
