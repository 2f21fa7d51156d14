// The host's message loop ends once the main window is gone, also when a nested loop that ran
// at that moment took the quit message for itself.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>

#include "message_loop.h"
#include "win32_handles.h"
#include "win32_window.h"

namespace {

constexpr UINT kRunNestedLoop = WM_APP + 1;

// A window of the test thread whose handling of kRunNestedLoop closes the main window and then
// runs a loop of its own until a quit message, which it keeps: as a modal loop that does not
// pass the quit on.
class NestedLoopRunner {
 public:
  explicit NestedLoopRunner(HWND main_window) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = Procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"HostTestNestedLoopRunner";
    ::RegisterClassW(&window_class);
    window = ::CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                               nullptr, window_class.hInstance, nullptr);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(main_window));
  }
  ~NestedLoopRunner() { ::DestroyWindow(window); }

  HWND window = nullptr;
  static inline std::atomic<int> nested_loops_ended{0};

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != kRunNestedLoop) return ::DefWindowProcW(hwnd, message, wparam, lparam);
    ::PostMessageW(reinterpret_cast<HWND>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA)), WM_CLOSE, 0, 0);
    MSG nested;
    while (::GetMessageW(&nested, nullptr, 0, 0)) {
      ::TranslateMessage(&nested);
      ::DispatchMessageW(&nested);
    }
    ++nested_loops_ended;
    return 0;
  }
};

// Ends a loop that would otherwise wait for good: posts quit messages to the thread after a
// while, unless told first that it is not needed.
class LoopWatchdog {
 public:
  explicit LoopWatchdog(DWORD thread)
      : done(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), worker([this, thread] {
          while (::WaitForSingleObject(done.get(), fired ? 200 : 20000) == WAIT_TIMEOUT) {
            fired = true;
            ::PostThreadMessageW(thread, WM_QUIT, 0, 0);
          }
        }) {}
  ~LoopWatchdog() { Finish(); }
  void Finish() {
    ::SetEvent(done.get());
    if (worker.joinable()) worker.join();
  }
  ScopedKernelHandle done;
  std::atomic<bool> fired{false};
  std::thread worker;
};

enum class Delivery { kPosted, kSent };

const char* DeliveryName(Delivery delivery) { return delivery == Delivery::kPosted ? "posted" : "sent"; }
void PrintTo(Delivery delivery, std::ostream* out) { *out << DeliveryName(delivery); }

class NestedLoops : public testing::TestWithParam<Delivery> {};

TEST_P(NestedLoops, LoopEndsOnceTheMainWindowIsGone) {
  MSG stale;
  while (::PeekMessageW(&stale, nullptr, 0, 0, PM_REMOVE)) {
  }
  Win32Window main_window;
  ASSERT_TRUE(main_window.CreateNativeWindow(L"Vembra Notes", WindowOrigin(10, 10), WindowSize(200, 150)));
  main_window.SetQuitOnClose(true);
  NestedLoopRunner runner(main_window.NativeHandle());
  const int nested_before = NestedLoopRunner::nested_loops_ended;

  std::thread sender;
  if (GetParam() == Delivery::kPosted) {
    // As an engine delivers its work: a posted message that the loop dispatches.
    ::PostMessageW(runner.window, kRunNestedLoop, 0, 0);
  } else {
    // As another thread's SendMessage: handled inside the loop's own GetMessageW.
    sender = std::thread([window = runner.window] { ::SendMessageW(window, kRunNestedLoop, 0, 0); });
  }
  LoopWatchdog watchdog(::GetCurrentThreadId());
  RunMessageLoop(main_window);
  watchdog.Finish();
  if (sender.joinable()) sender.join();

  EXPECT_FALSE(watchdog.fired) << "the loop went on after the main window had gone";
  EXPECT_EQ(NestedLoopRunner::nested_loops_ended, nested_before + 1);
  EXPECT_EQ(main_window.NativeHandle(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Deliveries, NestedLoops, testing::Values(Delivery::kPosted, Delivery::kSent),
                         [](const testing::TestParamInfo<Delivery>& info) {
                           return std::string(DeliveryName(info.param));
                         });

}  // namespace
