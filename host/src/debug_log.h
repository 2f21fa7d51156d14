#pragma once
// Debug lines of the host go to the debugger output, one string per call, no line end added.

#include <windows.h>

#include <string>

inline void DebugLog(const char* line) { ::OutputDebugStringA(line); }
inline void DebugLog(const std::string& line) { ::OutputDebugStringA(line.c_str()); }
