// The host's message loop on the test thread: it ends at the quit message, when its condition
// turns false, and when it is ended, also from inside a nested loop that takes the quit message
// for itself; and it leaves no timer behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>

#include "message_loop.h"
#include "win32/owners.h"

namespace {

constexpr UINT kWork = WM_APP + 1;           // what the application asks of the loop's thread
constexpr UINT kCloseMainWindow = WM_APP + 2;  // what closing the main window does to the loop
constexpr UINT kConditionTurnsFalse = WM_APP + 3;
constexpr UINT kUntouched = WM_APP + 4;      // a message nobody should have taken

// What the work does on the loop's thread.
enum class Work {
  kEnd,                        // ends the loop, and nothing else
  kNestedLoopKeepingTheQuit,   // runs a loop of its own in which the main window closes, until
                               // a quit message, which it keeps: as a modal loop that does not
                               // pass the quit on
};

// As the main window's closing: the loop's condition turns false, the quit message is posted
// and the loop is ended.
struct LoopUnderTest {
  bool main_window_open = true;
  MessageLoop loop{[this] { return main_window_open; }};
  Work work = Work::kEnd;
  int nested_loops_ended = 0;
  int main_window_closes = 0;
};

// A message-only window of the test thread that takes the work, whether posted to it or sent
// from another thread. It stands for whatever the loop dispatches to; it is not a main window.
class WorkReceiver {
 public:
  explicit WorkReceiver(LoopUnderTest* state) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = Procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"HostTestLoopWorkReceiver";
    ::RegisterClassW(&window_class);
    window.reset(::CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                   nullptr, window_class.hInstance, nullptr));
    ::SetWindowLongPtrW(window.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
  }

  win32::OwnedWindow window;

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* state = reinterpret_cast<LoopUnderTest*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (state == nullptr) return ::DefWindowProcW(hwnd, message, wparam, lparam);
    if (message == kConditionTurnsFalse) {
      state->main_window_open = false;
      return 0;
    }
    if (message == kCloseMainWindow) {
      ++state->main_window_closes;
      state->main_window_open = false;
      ::PostQuitMessage(0);
      state->loop.End();
      return 0;
    }
    if (message != kWork) return ::DefWindowProcW(hwnd, message, wparam, lparam);
    if (state->work == Work::kEnd) {
      state->loop.End();
      return 0;
    }
    ::PostMessageW(hwnd, kCloseMainWindow, 0, 0);
    MSG nested;
    while (::GetMessageW(&nested, nullptr, 0, 0)) {
      ::TranslateMessage(&nested);
      ::DispatchMessageW(&nested);
    }
    ++state->nested_loops_ended;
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
  win32::OwnedKernelHandle done;
  std::atomic<bool> fired{false};
  std::thread worker;
};

void DropPendingMessages() {
  MSG stale;
  while (::PeekMessageW(&stale, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// How long a check waits for a wake-up timer that the loop might have left running: three of
// its 100 ms periods and some. The length is what the check checks, so it is a fixed wait.
constexpr DWORD kLongerThanTheWakeUpPeriodMs = 350;

// Whether a timer that the loop left running posts its WM_TIMER within that time.
bool TimerMessageArrives() {
  const ULONGLONG deadline = ::GetTickCount64() + kLongerThanTheWakeUpPeriodMs;
  MSG timer;
  for (ULONGLONG now = ::GetTickCount64(); now < deadline; now = ::GetTickCount64()) {
    if (::PeekMessageW(&timer, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) return true;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_TIMER);
  }
  return ::PeekMessageW(&timer, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE) != FALSE;
}

enum class Delivery { kPosted, kSent };

struct EndCase {
  const char* label;
  Delivery delivery;
  Work work;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.label; }

class LoopEnds : public testing::TestWithParam<EndCase> {};

TEST_P(LoopEnds, FromDispatchedWorkAndLeavesNoTimer) {
  const EndCase& c = GetParam();
  DropPendingMessages();
  LoopUnderTest state;
  state.work = c.work;
  WorkReceiver receiver(&state);
  ASSERT_TRUE(receiver.window);

  std::thread sender;
  if (c.delivery == Delivery::kPosted) {
    // As an engine delivers its work: a posted message that the loop dispatches.
    ::PostMessageW(receiver.window.get(), kWork, 0, 0);
  } else {
    // As another thread's SendMessage: handled inside the loop's own wait for a message, which
    // goes on waiting afterwards.
    sender = std::thread([window = receiver.window.get()] { ::SendMessageW(window, kWork, 0, 0); });
  }
  LoopWatchdog watchdog(::GetCurrentThreadId());
  state.loop.Run();
  watchdog.Finish();
  if (sender.joinable()) sender.join();

  EXPECT_FALSE(watchdog.fired) << "the loop went on after it was ended";
  const bool nested = c.work == Work::kNestedLoopKeepingTheQuit;
  EXPECT_EQ(state.nested_loops_ended, nested ? 1 : 0);
  EXPECT_EQ(state.main_window_closes, nested ? 1 : 0);
  EXPECT_FALSE(TimerMessageArrives()) << "the loop's wake-up timer outlived it";
}

INSTANTIATE_TEST_SUITE_P(
    Deliveries, LoopEnds,
    testing::Values(EndCase{"posted_end", Delivery::kPosted, Work::kEnd},
                    EndCase{"sent_end", Delivery::kSent, Work::kEnd},
                    EndCase{"posted_nested_loop", Delivery::kPosted, Work::kNestedLoopKeepingTheQuit},
                    EndCase{"sent_nested_loop", Delivery::kSent, Work::kNestedLoopKeepingTheQuit}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.label); });

TEST(MessageLoop, EndsAtTheQuitMessageWhileTheConditionHolds) {
  DropPendingMessages();
  int asked = 0;
  MessageLoop loop([&asked] { return ++asked > 0; });
  ::PostQuitMessage(0);
  LoopWatchdog watchdog(::GetCurrentThreadId());
  loop.Run();
  watchdog.Finish();
  EXPECT_FALSE(watchdog.fired);
  EXPECT_GE(asked, 1);
  MSG left;
  EXPECT_FALSE(::PeekMessageW(&left, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "quit left behind";
}

TEST(MessageLoop, ConditionIsAskedBeforeEveryWait) {
  DropPendingMessages();
  LoopUnderTest state;
  WorkReceiver receiver(&state);
  LoopWatchdog watchdog(::GetCurrentThreadId());
  MSG left;

  // A false condition takes no message at all.
  state.main_window_open = false;
  ::PostMessageW(receiver.window.get(), kUntouched, 0, 0);
  state.loop.Run();
  EXPECT_TRUE(::PeekMessageW(&left, nullptr, kUntouched, kUntouched, PM_REMOVE));

  // A condition that turns false while a message is handled ends the loop right after it,
  // with no quit message and no End.
  state.main_window_open = true;
  ::PostMessageW(receiver.window.get(), kConditionTurnsFalse, 0, 0);
  ::PostMessageW(receiver.window.get(), kUntouched, 0, 0);
  state.loop.Run();
  EXPECT_FALSE(state.main_window_open);
  EXPECT_TRUE(::PeekMessageW(&left, nullptr, kUntouched, kUntouched, PM_REMOVE))
      << "the loop took a message after its condition had turned false";

  watchdog.Finish();
  EXPECT_FALSE(watchdog.fired) << "the loop waited although its condition was false";
}

}  // namespace
