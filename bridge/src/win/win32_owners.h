#pragma once
// The bridge's owners of what Windows hands out: one named owner per release function, so
// that every resource has exactly one owner and one end, on every path. Nothing else in the
// bridge or its tests calls a release function itself.

#include <windows.h>
#include <objbase.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <cstddef>
#include <memory>
#include <utility>

namespace win32 {

// The release functions, each wrapped once. Their results are not looked at: what cannot be
// released is no longer used by the program either way, and nothing could be done about it.
struct CloseHandleRelease {
  void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
struct WinHttpCloseHandleRelease {
  void operator()(HINTERNET handle) const noexcept { WinHttpCloseHandle(handle); }
};
struct LocalFreeRelease {
  void operator()(void* memory) const noexcept { LocalFree(memory); }
};
struct CoTaskMemFreeRelease {
  void operator()(void* memory) const noexcept { CoTaskMemFree(memory); }
};
struct CertCloseStoreRelease {
  void operator()(HCERTSTORE store) const noexcept { CertCloseStore(store, 0); }
};
// For memory that held a secret: wiped before it goes back to the heap.
struct WipeThenLocalFreeRelease {
  std::size_t size = 0;
  void operator()(void* memory) const noexcept {
    SecureZeroMemory(memory, size);
    LocalFree(memory);
  }
};

}  // namespace win32

// A kernel object (a file, a pipe, a process, ...), closed with CloseHandle. Empty when the
// call that made it failed; that call's failure value is either null or INVALID_HANDLE_VALUE,
// so OwnKernelHandle takes both.
using KernelHandle = std::unique_ptr<void, win32::CloseHandleRelease>;
inline KernelHandle OwnKernelHandle(HANDLE handle) {
  return KernelHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// A WinHTTP session, connection or request, closed with WinHttpCloseHandle.
using InternetHandle = std::unique_ptr<void, win32::WinHttpCloseHandleRelease>;

// Memory the system allocated with LocalAlloc for the caller (FormatMessageW's text, ...).
template <class T>
using LocalMemory = std::unique_ptr<T, win32::LocalFreeRelease>;

// LocalAlloc'd memory that holds a secret (a DPAPI plaintext): wiped, then freed.
template <class T>
using WipedLocalMemory = std::unique_ptr<T, win32::WipeThenLocalFreeRelease>;
template <class T>
WipedLocalMemory<T> OwnWipedLocalMemory(T* memory, std::size_t size) {
  return WipedLocalMemory<T>(memory, win32::WipeThenLocalFreeRelease{size});
}

// Memory the shell or COM allocated for the caller (SHGetKnownFolderPath's path, ...).
template <class T>
using CoTaskMemory = std::unique_ptr<T, win32::CoTaskMemFreeRelease>;

// A certificate store, closed with CertCloseStore.
using CertStore = std::unique_ptr<void, win32::CertCloseStoreRelease>;

// Lets a call that returns its allocation through a pointer argument hand it straight to an
// owner: Call(..., OutParam(owner)). The owner takes whatever the call left there, also on
// failure, when the call may still have set it.
template <class Owner>
class OutParam {
 public:
  using Pointer = typename Owner::pointer;
  explicit OutParam(Owner& owner) : owner_(owner) {}
  OutParam(const OutParam&) = delete;
  OutParam& operator=(const OutParam&) = delete;
  ~OutParam() { owner_.reset(raw_); }
  operator Pointer*() { return &raw_; }

 private:
  Owner& owner_;
  Pointer raw_ = nullptr;
};
