#pragma once
// The stand-ins' owners of Win32 resources: one named owner per release function, each a
// std::unique_ptr whose deleter calls that function.

#include <windows.h>
#include <objbase.h>

#include <memory>
#include <type_traits>

namespace standin {

template <auto Release>
struct ReleaseWith {
  template <typename Resource>
  void operator()(Resource resource) const noexcept {
    Release(resource);
  }
};

template <typename Handle, auto Release>
using Owned = std::unique_ptr<std::remove_pointer_t<Handle>, ReleaseWith<Release>>;

using OwnedHandle = Owned<HANDLE, &::CloseHandle>;       // kernel objects
using OwnedModule = Owned<HMODULE, &::FreeLibrary>;      // loaded libraries
using OwnedGdiObject = Owned<HGDIOBJ, &::DeleteObject>;  // fonts, brushes
using OwnedIcon = Owned<HICON, &::DestroyIcon>;
using OwnedWindow = Owned<HWND, &::DestroyWindow>;
// Memory that a function handed over for LocalFree or CoTaskMemFree, as T*.
template <typename T>
using OwnedLocal = std::unique_ptr<T, ReleaseWith<&::LocalFree>>;
template <typename T>
using OwnedCoTaskMemory = std::unique_ptr<T, ReleaseWith<&::CoTaskMemFree>>;

}  // namespace standin
