// The platform thread: a hidden message window on the thread that made the first engine, so
// that work from other threads, and work queued for later, runs from that thread's loop.
#include <memory>

#include "platform_thread.h"

#include <atomic>

#include "module_path.h"
#include "standin_dart.h"

namespace standin {
namespace {

// Both numbers run the task the same way. They differ in how they arrive: a sent message is also
// served during StandinWaitPumpingPlatformCalls, a posted one waits for the message loop.
constexpr UINT kRunTaskNow = WM_APP + 1;   // sent: wparam task, lparam context
constexpr UINT kRunPostedTask = WM_APP + 2;  // posted: same

struct Dispatcher {
  std::atomic<HWND> window{nullptr};
  std::atomic<DWORD> thread_id{0};
};

Dispatcher& TheDispatcher() {
  static Dispatcher* dispatcher = new Dispatcher();
  return *dispatcher;
}

// Runs on the thread that created the window, whichever thread sent or posted the message; that is
// what moves a task to the platform thread.
LRESULT CALLBACK DispatcherProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunTaskNow || message == kRunPostedTask) {
    auto task = reinterpret_cast<StandinPlatformTask>(wparam);
    task(reinterpret_cast<void*>(lparam));
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void EnsurePlatformThread() {
  Dispatcher& dispatcher = TheDispatcher();
  // Later calls change nothing, even from another thread. If creating the window failed, the next
  // call tries again, and its thread becomes the platform thread.
  if (dispatcher.window) return;
  HINSTANCE instance = ModuleOf(reinterpret_cast<const void*>(&EnsurePlatformThread));
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = DispatcherProc;
  window_class.hInstance = instance;
  window_class.lpszClassName = L"StandinPlatformDispatcher";
  RegisterClassW(&window_class);
  HWND window = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                nullptr, instance, nullptr);
  if (!window) return;
  // Set before the window, because OnPlatformThread checks the window first: whoever sees a window
  // also sees the right thread id.
  dispatcher.thread_id = GetCurrentThreadId();
  dispatcher.window = window;
}

bool HasPlatformThread() { return TheDispatcher().window != nullptr; }

bool OnPlatformThread() {
  return HasPlatformThread() && TheDispatcher().thread_id == GetCurrentThreadId();
}

// True means only that the task is queued. On false it will not run, and the context stays with
// the caller.
bool PostTask(void (*task)(void*), void* context) {
  HWND window = TheDispatcher().window;
  return window && PostMessageW(window, kRunPostedTask, reinterpret_cast<WPARAM>(task),
                                reinterpret_cast<LPARAM>(context));
}

bool SendTask(void (*task)(void*), void* context, DWORD timeout_ms) {
  HWND window = TheDispatcher().window;
  DWORD_PTR ignored = 0;
  return window && SendMessageTimeoutW(window, kRunTaskNow, reinterpret_cast<WPARAM>(task),
                                       reinterpret_cast<LPARAM>(context), SMTO_NORMAL,
                                       timeout_ms, &ignored) != 0;
}

// Only the dispatcher window's messages are taken; those of other windows stay queued. Tasks
// posted by a running task are run too, before this returns.
void RunPostedTasks() {
  HWND window = TheDispatcher().window;
  if (!window || !OnPlatformThread()) return;
  MSG message;
  while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

}  // namespace standin

extern "C" {

bool StandinRunOnPlatformThread(StandinPlatformTask task, void* context) {
  if (!task || !standin::HasPlatformThread()) return false;
  // Called directly, so it runs ahead of tasks already posted. From another thread the call
  // blocks, without a time limit, until the task has returned.
  if (standin::OnPlatformThread()) {
    task(context);
    return true;
  }
  SendMessageW(standin::TheDispatcher().window, standin::kRunTaskNow,
               reinterpret_cast<WPARAM>(task), reinterpret_cast<LPARAM>(context));
  return true;
}

bool StandinPostToPlatformThread(StandinPlatformTask task, void* context) {
  return task && standin::PostTask(task, context);
}

DWORD StandinWaitPumpingPlatformCalls(HANDLE handle, DWORD timeout_ms) {
  // Fixed once, so that serving calls does not lengthen the wait: with 500 ms given and 200 gone,
  // the next round waits 300. Not used when the timeout is INFINITE.
  ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    DWORD remaining = INFINITE;
    if (timeout_ms != INFINITE) {
      ULONGLONG now = GetTickCount64();
      remaining = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    }
    DWORD woke = MsgWaitForMultipleObjectsEx(1, &handle, remaining, QS_SENDMESSAGE, 0);
    // With one handle, WAIT_OBJECT_0 + 1 means a sent message is waiting. Anything else, such as
    // the handle being signalled, a time-out or a failure, ends the wait and goes to the caller as
    // it is.
    if (woke != WAIT_OBJECT_0 + 1) return woke;
    // Runs the calls other threads sent (StandinRunOnPlatformThread), nothing else.
    MSG message;
    // Peeking is what makes the system deliver sent messages to their window procedures. Posted
    // tasks stay in the queue for the normal loop.
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

}  // extern "C"
