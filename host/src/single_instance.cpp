#include "single_instance.h"

#include "win32_window.h"

#include <windows.h>

#include <utility>

namespace {
constexpr wchar_t kSingleInstanceMutexName[] = L"VembraNotes_SingleInstance_Mutex";

void BringRunningInstanceForward() {
  HWND running = ::FindWindowW(kRunnerWindowClass, kMainWindowTitle);
  if (running == nullptr) {
    return;
  }
  // Asynchronous: ShowWindow on another process's window waits for that window's thread,
  // and a hung first instance must not hang this start too.
  if (::IsIconic(running)) {
    ::ShowWindowAsync(running, SW_RESTORE);
  }
  ::SetForegroundWindow(running);
}
}  // namespace

InstanceClaim ClaimSingleInstance() {
  // No namespace prefix: the mutex lives in the user session's own namespace.
  win32::OwnedKernelHandle mutex(::CreateMutexW(nullptr, TRUE, kSingleInstanceMutexName));
  if (::GetLastError() != ERROR_ALREADY_EXISTS) {
    // Any other outcome, a failure included, counts as the first instance.
    return InstanceClaim{true, std::move(mutex)};
  }
  mutex.reset();
  BringRunningInstanceForward();
  return InstanceClaim{false, win32::OwnedKernelHandle()};
}
