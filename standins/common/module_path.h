#pragma once
// Modules of this process: which one holds a piece of code, and where it was loaded from.

#include <windows.h>

#include <string>

namespace standin {

// The module (executable or library) that holds this address, e.g. a function of its own.
HMODULE ModuleOf(const void* address);

// The module's full path; the program's own for null. Empty when it cannot be read.
std::wstring ModulePath(HMODULE module);

}  // namespace standin
