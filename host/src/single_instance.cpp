#include "single_instance.h"

#include <windows.h>

#include <utility>

namespace {
constexpr wchar_t kSingleInstanceMutexName[] = L"VembraNotes_SingleInstance_Mutex";
constexpr wchar_t kMainWindowClass[] = L"FLUTTER_RUNNER_WIN32_WINDOW";
constexpr wchar_t kMainWindowTitle[] = L"Vembra Notes";

void BringRunningInstanceForward() {
  HWND running = ::FindWindowW(kMainWindowClass, kMainWindowTitle);
  if (running == nullptr) {
    return;
  }
  if (::IsIconic(running)) {
    ::ShowWindow(running, SW_RESTORE);
  }
  ::SetForegroundWindow(running);
}
}  // namespace

InstanceClaim ClaimSingleInstance() {
  // No namespace prefix: the mutex lives in the user session's own namespace.
  ScopedKernelHandle mutex(::CreateMutexW(nullptr, TRUE, kSingleInstanceMutexName));
  if (::GetLastError() != ERROR_ALREADY_EXISTS) {
    // Any other outcome, a failure included, counts as the first instance.
    return InstanceClaim{true, std::move(mutex)};
  }
  mutex.reset();
  BringRunningInstanceForward();
  return InstanceClaim{false, ScopedKernelHandle()};
}
