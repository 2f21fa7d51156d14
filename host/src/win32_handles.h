#pragma once
// The host's owners of Win32 resources: one named owner per release function. Everything the
// host and its tests acquire is held by one of these from the moment it is made.

#include <objbase.h>
#include <windows.h>

#include <memory>
#include <type_traits>

// The deleter of an owner below: hands the held value to its one release function.
template <auto kRelease>
struct ReleaseWith {
  template <typename Held>
  void operator()(Held held) const noexcept {
    kRelease(held);
  }
};

// A handle of the Win32 API that points at an opaque object, owned with its release function.
template <typename Handle, auto kRelease>
using ScopedWin32 = std::unique_ptr<std::remove_pointer_t<Handle>, ReleaseWith<kRelease>>;

// Kernel objects: mutexes, events, processes, threads, snapshots. A function that reports
// failure with INVALID_HANDLE_VALUE needs that value let go (release()) rather than closed.
using ScopedKernelHandle = ScopedWin32<HANDLE, &::CloseHandle>;

// Memory that the system allocated for the caller with LocalAlloc.
template <typename T>
using ScopedLocalMemory = std::unique_ptr<T, ReleaseWith<&::LocalFree>>;

using ScopedLibrary = ScopedWin32<HMODULE, &::FreeLibrary>;

// An icon made by LoadImageW (not a shared one): a window that shows it does not free it.
using ScopedIcon = ScopedWin32<HICON, &::DestroyIcon>;

// A window of the calling thread. release() lets go of one that the system has destroyed.
using ScopedWindow = ScopedWin32<HWND, &::DestroyWindow>;

using ScopedRegistryKey = ScopedWin32<HKEY, &::RegCloseKey>;

// A timer of the calling thread without a window (SetTimer with no window), killed when the
// owner goes. Its WM_TIMER messages carry the id and no window.
class ScopedThreadTimer {
 public:
  ScopedThreadTimer() = default;
  explicit ScopedThreadTimer(UINT_PTR id) : id(id) {}
  ~ScopedThreadTimer() { reset(); }
  ScopedThreadTimer(const ScopedThreadTimer&) = delete;
  ScopedThreadTimer& operator=(const ScopedThreadTimer&) = delete;

  explicit operator bool() const { return id != 0; }
  UINT_PTR get() const { return id; }
  void reset(UINT_PTR replacement = 0) {
    if (id != 0) ::KillTimer(nullptr, id);
    id = replacement;
  }

 private:
  UINT_PTR id = 0;
};

// COM on the calling thread, from construction until Uninitialize() or the end of the scope,
// whichever comes first. As the host starts COM, the initialisation's result is not looked at:
// CoUninitialize follows in every case.
class ScopedComInitialization {
 public:
  explicit ScopedComInitialization(DWORD apartment) { ::CoInitializeEx(nullptr, apartment); }
  ~ScopedComInitialization() { Uninitialize(); }
  ScopedComInitialization(const ScopedComInitialization&) = delete;
  ScopedComInitialization& operator=(const ScopedComInitialization&) = delete;

  // Ends COM on the thread now, where an order of shutdown steps asks for it.
  void Uninitialize() {
    if (initialized) {
      initialized = false;
      ::CoUninitialize();
    }
  }

 private:
  bool initialized = true;
};
