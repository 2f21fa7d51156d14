#pragma once
// Owners for the Win32 resources the host acquires itself.

#include <windows.h>

#include <memory>
#include <type_traits>

struct KernelHandleCloser {
  void operator()(HANDLE handle) const noexcept { ::CloseHandle(handle); }
};
using ScopedKernelHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, KernelHandleCloser>;

struct LocalMemoryFreer {
  void operator()(void* memory) const noexcept { ::LocalFree(memory); }
};
template <typename T>
using ScopedLocalMemory = std::unique_ptr<T, LocalMemoryFreer>;

struct LibraryFreer {
  void operator()(HMODULE module) const noexcept { ::FreeLibrary(module); }
};
using ScopedLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFreer>;

struct IconDestroyer {
  void operator()(HICON icon) const noexcept { ::DestroyIcon(icon); }
};
using ScopedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDestroyer>;
