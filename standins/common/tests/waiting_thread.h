#pragma once
// Whether another thread of this process is blocked in a wait of the system, for the lock tests,
// which must see a thread really wait for a lock before they go on, rather than sleep a while
// and hope. Wine 8 reports no thread states (NtQuerySystemInformation gives every thread the
// state 0), so the thread's own context tells: a thread blocked in a system call, suspended,
// stands right after the `syscall` instruction of the ntdll stub that made the call, on Windows
// and under Wine alike. The handle needs THREAD_SUSPEND_RESUME and THREAD_GET_CONTEXT. x64 only.

#include <windows.h>

namespace standin {

// The ntdll calls that a thread blocks in while it waits for a lock, an address or an object.
inline const char* const kWaitSystemCalls[] = {"NtWaitForAlertByThreadId", "NtWaitForKeyedEvent",
                                               "NtWaitForSingleObject", "NtWaitForMultipleObjects"};

inline bool IsBlockedInWait(HANDLE thread) {
  if (::SuspendThread(thread) == static_cast<DWORD>(-1)) return false;
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  const bool read = ::GetThreadContext(thread, &context) != FALSE;
  ::ResumeThread(thread);
  if (!read) return false;
  const auto* at = reinterpret_cast<const BYTE*>(context.Rip);
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  for (const char* name : kWaitSystemCalls) {
    const auto* stub = reinterpret_cast<const BYTE*>(::GetProcAddress(ntdll, name));
    // A stub is a few instructions: mov r10,rcx; mov eax,<number>; a test and a jump; syscall.
    if (stub != nullptr && at >= stub + 2 && at <= stub + 32 && at[-2] == 0x0F && at[-1] == 0x05)
      return true;
  }
  return false;
}

// Polls until the thread is blocked in a wait, for at most `timeout_ms`; whether it was.
inline bool WaitUntilBlockedInWait(HANDLE thread, DWORD timeout_ms = 10000) {
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  while (!IsBlockedInWait(thread)) {
    if (::GetTickCount64() >= deadline) return false;
    ::Sleep(1);
  }
  return true;
}

}  // namespace standin
