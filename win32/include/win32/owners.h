#pragma once
// Owners of what Windows hands out, for every program of the tree: one named owner per release
// function, each a std::unique_ptr whose deleter calls that one function. Whatever a program
// acquires as a handle is held by one of these from the moment it is made, so that it has
// exactly one owner and one end on every path. Three releases stay outside, since what they end
// is no handle that a std::unique_ptr could hold alone: KillTimer, given a thread timer's id
// (the host's ScopedThreadTimer owns it); UnregisterClassW, given a class name (the host's
// window class is unregistered when its last window goes); and DestroyWindow for a window
// whose object forgets it in WM_NCDESTROY (the stand-ins' view and secondary windows), since
// the system may destroy such a window first, with its parent, and no owner could know.
//
// INVALID_HANDLE_VALUE: no owner ever holds it. Some calls that make a kernel object report
// failure with it (CreateFileW, CreateToolhelp32Snapshot, CreateNamedPipeW), others with null
// (CreateEventW, OpenProcess, CreateThread). OwnedKernelHandle takes either as empty, by every
// route in (construction, reset, OutParam), so that `if (!handle)` tells every failure apart.
// (The same value is GetCurrentProcess()'s pseudo handle, which is never owned.) Every other
// owner holds a handle whose only failure value is null.

#include <windows.h>
#include <objbase.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <cstddef>
#include <memory>
#include <type_traits>

namespace win32 {

// A kernel handle as its owner holds it: INVALID_HANDLE_VALUE comes in as null.
class KernelHandleValue {
 public:
  using Raw = HANDLE;
  KernelHandleValue() = default;
  KernelHandleValue(std::nullptr_t) {}
  KernelHandleValue(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  operator HANDLE() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

namespace detail {

// The type that the Windows API reads and writes for a held value.
template <typename Held, typename = void>
struct RawOf {
  using type = Held;
};
template <typename Held>
struct RawOf<Held, std::void_t<typename Held::Raw>> {
  using type = typename Held::Raw;
};

// CertCloseStore with the flags every owner uses: none.
inline BOOL CloseCertStore(HCERTSTORE store) { return ::CertCloseStore(store, 0); }

}  // namespace detail

// The deleter of every owner: hands the held value to its one release function. The release
// function's result is not looked at: what cannot be released is no longer used either way,
// and nothing could be done about it.
template <auto kRelease, typename Held>
struct ReleaseWith {
  using pointer = Held;
  void operator()(Held held) const noexcept { kRelease(held); }
};

// The one template of the owners: a value of type Held, released with kRelease.
template <typename Held, auto kRelease>
using Owned = std::unique_ptr<std::remove_pointer_t<typename detail::RawOf<Held>::type>,
                              ReleaseWith<kRelease, Held>>;

// Kernel objects: files, pipes, events, mutexes, processes, threads, snapshots.
using OwnedKernelHandle = Owned<KernelHandleValue, &::CloseHandle>;

// Memory that the system allocated for the caller with LocalAlloc (FormatMessageW's text,
// CommandLineToArgvW's list, a DPAPI blob, ...).
template <typename T>
using OwnedLocalMemory = Owned<T*, &::LocalFree>;

// Memory that the shell or COM allocated for the caller (SHGetKnownFolderPath's path, ...).
template <typename T>
using OwnedCoTaskMemory = Owned<T*, &::CoTaskMemFree>;

// A loaded library.
using OwnedLibrary = Owned<HMODULE, &::FreeLibrary>;

// An icon that the caller made or loaded unshared (LoadImageW without LR_SHARED): a window
// that shows it does not free it.
using OwnedIcon = Owned<HICON, &::DestroyIcon>;

// A GDI object: a font, brush, pen or bitmap, not selected into a device context when it ends.
using OwnedGdiObject = Owned<HGDIOBJ, &::DeleteObject>;

// A window of the calling thread (DestroyWindow works only there). release() lets go of one
// that the system has destroyed already.
using OwnedWindow = Owned<HWND, &::DestroyWindow>;

using OwnedRegistryKey = Owned<HKEY, &::RegCloseKey>;

// A WinHTTP session, connection or request.
using OwnedInternetHandle = Owned<HINTERNET, &::WinHttpCloseHandle>;

// A certificate store.
using OwnedCertStore = Owned<HCERTSTORE, &detail::CloseCertStore>;

// The deleter of LocalAlloc'd memory that holds a secret (a DPAPI plaintext): wiped to its
// last byte, then freed. It needs the size, so such an owner is made only by
// OwnWipedLocalMemory, never empty-handed or through OutParam.
class WipeThenLocalFree {
 public:
  explicit WipeThenLocalFree(std::size_t size) : size_(size) {}
  void operator()(void* memory) const noexcept {
    ::SecureZeroMemory(memory, size_);
    ::LocalFree(memory);
  }

 private:
  std::size_t size_;
};

template <typename T>
using OwnedWipedLocalMemory = std::unique_ptr<T, WipeThenLocalFree>;

template <typename T>
OwnedWipedLocalMemory<T> OwnWipedLocalMemory(T* memory, std::size_t size) {
  return OwnedWipedLocalMemory<T>(memory, WipeThenLocalFree(size));
}

// Lets a call that returns its allocation through a pointer argument hand it straight to an
// owner: Call(..., OutParam(owner)). When the full expression ends, the owner releases what
// it held before and takes whatever the call left there, also on failure, when the call may
// still have set it.
template <class Owner>
class OutParam {
  static_assert(std::is_default_constructible_v<typename Owner::deleter_type>,
                "an owner whose deleter needs more than the value cannot take it from a call");

 public:
  using Raw = typename detail::RawOf<typename Owner::pointer>::type;

  explicit OutParam(Owner& owner) : owner_(owner) {}
  OutParam(const OutParam&) = delete;
  OutParam& operator=(const OutParam&) = delete;
  ~OutParam() { owner_.reset(raw_); }

  operator Raw*() { return &raw_; }

 private:
  Owner& owner_;
  Raw raw_ = nullptr;
};

}  // namespace win32
