// Secondary windows made by the multi-window plug-in in this process: what the host's
// callback gives them and what each method of their native window channel does.
#include <gtest/gtest.h>
#include <standin_dart.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "flutter_window.h"
#include "plugin_imports.h"
#include "process_resources.h"
#include "sub_window.h"
#include "support/debug_lines.h"
#include "support/dwm_recorder.h"
#include "support/mouse_input.h"
#include "support/test_projects.h"
#include "support/theme_setting.h"
#include "support/window_channel_client.h"
#include "win32/owners.h"

namespace {

using flutter::EncodableMap;
using flutter::EncodableValue;

// Taken out of the style before the exact comparison in the fullscreen test, so that neither
// clipping bit decides its result.
constexpr DWORD kSystemAddedStyles = WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// What Open() yields. When createWindow does not succeed all three members keep their null or zero
// defaults, which is why the tests assert on the engine before they use the window.
struct SecondaryWindow {
  HWND hwnd = nullptr;
  FlutterDesktopEngineRef engine = nullptr;
  StandinEngineId id = 0;
};

// Gives each test a main window with a running engine, through which secondary windows are opened,
// and closes whatever the test left open.
class SubWindowTest : public testing::Test {
 protected:
  // The callback is set before any window exists, so the first secondary window already gets it.
  // The last step throws away the lines written while the main window was made, so a test's first
  // Take() holds only its own.
  void SetUp() override {
    DesktopMultiWindowSetWindowCreatedCallback(OnSubWindowCreated);
    main_window = std::make_unique<FlutterWindow>(QuietApplicationProject());
    ASSERT_TRUE(main_window->CreateNativeWindow(L"Vembra Notes", WindowOrigin(10, 10), WindowSize(500, 300)));
    main_engine = EngineOfWindow(main_window->NativeHandle());
    ASSERT_NE(main_engine, nullptr);
    lines.Take();
  }

  // Windows that a test closed itself are skipped. The others get WM_CLOSE, and messages are
  // pumped until no handle in the list names a window; an empty list satisfies this at once. The
  // main window is still alive here, because the fixture's members are destroyed only after
  // TearDown.
  void TearDown() override {
    for (HWND window : opened) {
      if (::IsWindow(window)) ::SendMessageW(window, WM_CLOSE, 0, 0);
    }
    EXPECT_TRUE(PumpMessagesUntil([this] {
      return std::none_of(opened.begin(), opened.end(), [](HWND window) { return ::IsWindow(window); });
    })) << "a secondary window outlived its close";
  }

  // Asks for a window the way an application would: createWindow goes to the main engine on the
  // plug-in's channel, and the handle in the reply leads to the engine of the new window.
  SecondaryWindow Open(const std::string& title) {
    const ChannelAnswer answer = CallChannel(
        main_engine, "createWindow",
        EncodableValue(EncodableMap{{EncodableValue("title"), EncodableValue(title)}}),
        "standin/multi_window");
    SecondaryWindow window;
    if (answer.outcome != ChannelAnswer::kSuccess) return window;
    const auto& reply = std::get<EncodableMap>(answer.value);
    const EncodableValue& handle = reply.at(EncodableValue("hwnd"));
    // The codec keeps the integer width that the sender chose, so the handle can arrive with 32 or
    // 64 bits and std::get must name the one that is held.
    const int64_t raw = std::holds_alternative<int32_t>(handle) ? std::get<int32_t>(handle)
                                                               : std::get<int64_t>(handle);
    window.hwnd = reinterpret_cast<HWND>(static_cast<intptr_t>(raw));
    window.engine = EngineOfWindow(window.hwnd, &window.id);
    // Recorded even when no engine was found for the handle, so that TearDown still closes the
    // window.
    opened.push_back(window.hwnd);
    return window;
  }

  // Declared first and therefore destroyed last: it still listens while the main window is taken
  // down.
  DebugLines lines;
  std::unique_ptr<FlutterWindow> main_window;
  FlutterDesktopEngineRef main_engine = nullptr;
  std::vector<HWND> opened;
};

// The ASSERT lines leave only this helper, not the calling test. They keep std::get from throwing
// when the answer is no success or holds no bool.
void ExpectSuccessTrue(const ChannelAnswer& answer) {
  ASSERT_EQ(answer.outcome, ChannelAnswer::kSuccess) << OutcomeName(answer.outcome);
  ASSERT_TRUE(std::holds_alternative<bool>(answer.value));
  EXPECT_TRUE(std::get<bool>(answer.value));
}

// The expected debug output of one call: the entry line that names the method, then the lines in
// after. Lines("minimize") is just the entry line.
std::vector<std::string> Lines(const std::string& method, std::vector<std::string> after = {}) {
  after.insert(after.begin(), "[C++] SubWindow MethodChannel called: " + method);
  return after;
}

TEST_F(SubWindowTest, CallbackSetsIconsAndChannelButRegistersNoPlugins) {
  // Null and zero ask for no entries, only for the number of registrations, which is compared
  // again at the end.
  const size_t registrations_before = StandinGetPluginRegistrations(nullptr, 0);
  const SecondaryWindow window = Open("icons");
  ASSERT_NE(window.engine, nullptr);
  EXPECT_EQ(lines.Take(), (std::vector<std::string>{
                              "[C++] OnSubWindowCreated callback invoked",
                              "[C++] SubWindow MethodChannel registered on vembra/window_native"}));
  // WM_GETICON reports icons set on the window itself, so an icon that only the window class has
  // would not satisfy this.
  EXPECT_NE(::SendMessageW(window.hwnd, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(::SendMessageW(window.hwnd, WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_EQ(StandinGetPluginRegistrations(nullptr, 0), registrations_before);
}

TEST_F(SubWindowTest, ChannelObjectsEndWithTheirEngine) {
  // Taken as a starting point, so the test checks differences: two more after two windows, one
  // more after the first is closed.
  const int before = LiveSubWindowChannels();
  const SecondaryWindow first = Open("first");
  const SecondaryWindow second = Open("second");
  ASSERT_NE(first.engine, nullptr);
  ASSERT_NE(second.engine, nullptr);
  EXPECT_EQ(LiveSubWindowChannels(), before + 2);

  // The plug-in ends a window's engine with the window, and the engine the host's objects.
  ::SendMessageW(first.hwnd, WM_CLOSE, 0, 0);
  // SendMessageW returns only after the close was handled, so the window and its channel object
  // must be gone here without any pumping.
  ASSERT_FALSE(::IsWindow(first.hwnd));
  EXPECT_EQ(LiveSubWindowChannels(), before + 1);
  lines.Take();
  // Ending the first engine must leave the second window's channel working.
  ExpectSuccessTrue(CallChannel(second.engine, "setAsFrameless", EncodableValue()));
  EXPECT_EQ(lines.Take(),
            Lines("setAsFrameless",
                  {"[C++] SubWindow setAsFrameless called (deprecated - using native title bar)"}));
}

// One call on a fresh window: the state to put it in first, the debug lines expected after the
// entry line, and a check of the result.
struct EffectCase {
  const char* label;
  const char* method;
  // SW_HIDE is 0 and a real command here, so "none" has to be a negative number.
  int prepare_show_command;  // applied before the call; -1 for none
  std::vector<std::string> lines_after_entry;
  std::function<void(HWND, const RECT&, LONG_PTR)> check;  // given rect and style from before
};

// Built by a function because each case carries a lambda. A check ignores the arguments it has no
// use for.
std::vector<EffectCase> EffectCases() {
  return {
      {"minimize", "minimize", -1, {},
       [](HWND w, const RECT&, LONG_PTR) { EXPECT_TRUE(::IsIconic(w)); }},
      {"maximize_hidden", "maximize", SW_HIDE, {},
       [](HWND w, const RECT&, LONG_PTR) {
         // Maximising has to show a hidden window as well as enlarge it.
         EXPECT_TRUE(::IsWindowVisible(w));
         EXPECT_TRUE(::IsZoomed(w));
       }},
      {"maximize_minimised", "maximize", SW_MINIMIZE, {},
       [](HWND w, const RECT&, LONG_PTR) {
         EXPECT_FALSE(::IsIconic(w));
         EXPECT_TRUE(::IsZoomed(w));
       }},
      {"unmaximize_minimised", "unmaximize", SW_MINIMIZE, {},
       [](HWND w, const RECT& before, LONG_PTR) {
         // Leaving the minimised state must end at the normal placement, so the rectangle is
         // compared with the one read before the window was minimised.
         EXPECT_FALSE(::IsIconic(w));
         EXPECT_FALSE(::IsZoomed(w));
         RECT now{};
         ::GetWindowRect(w, &now);
         EXPECT_TRUE(::EqualRect(&now, &before));
       }},
      {"frameless_changes_nothing", "setAsFrameless", -1,
       {"[C++] SubWindow setAsFrameless called (deprecated - using native title bar)"},
       [](HWND w, const RECT& before, LONG_PTR style) {
         RECT now{};
         ::GetWindowRect(w, &now);
         EXPECT_TRUE(::EqualRect(&now, &before));
         EXPECT_EQ(::GetWindowLongPtrW(w, GWL_STYLE), style);
       }},
      {"focus_leaves_minimised", "focusWindow", SW_MINIMIZE,
       {"[C++] SubWindow calling SetForegroundWindow"},
       [](HWND w, const RECT&, LONG_PTR) { EXPECT_TRUE(::IsIconic(w)); }},
  };
}

// Joins the shared fixture with the parameter, so that each case gets its own main window and its
// own secondary window.
class SubWindowEffects : public SubWindowTest, public testing::WithParamInterface<EffectCase> {};

TEST_P(SubWindowEffects, ActsOnItsOwnWindowAndAnswersTrue) {
  const EffectCase& c = GetParam();
  const SecondaryWindow window = Open(c.label);
  ASSERT_NE(window.engine, nullptr);
  // Read before the preparation, because a minimised window reports another rectangle; the style
  // below is read after it, right before the call.
  RECT before{};
  ::GetWindowRect(window.hwnd, &before);
  // Any value from 0 up is applied, SW_HIDE included; -1 leaves the window as it was opened.
  if (c.prepare_show_command >= 0) ::ShowWindow(window.hwnd, c.prepare_show_command);
  const LONG_PTR style = ::GetWindowLongPtrW(window.hwnd, GWL_STYLE);
  // Drops the lines from opening the window, so that the comparison below sees those of the call
  // alone.
  lines.Take();

  ExpectSuccessTrue(CallChannel(window.engine, c.method, EncodableValue()));
  EXPECT_EQ(lines.Take(), Lines(c.method, c.lines_after_entry));
  c.check(window.hwnd, before, style);
  // The main window is never touched by a secondary window's channel.
  EXPECT_FALSE(::IsWindowVisible(main_window->NativeHandle()));
}

INSTANTIATE_TEST_SUITE_P(Methods, SubWindowEffects, testing::ValuesIn(EffectCases()),
                         [](const testing::TestParamInfo<EffectCase>& info) {
                           // The label becomes part of the test's name, so it must be unique and
                           // made of letters, digits and underscores.
                           return info.param.label;
                         });

TEST_F(SubWindowTest, ThemeFollowsSystemSettingOnThatWindow) {
  // The private registry comes before the window, so that the theme is never read from the user's
  // own setting.
  PrivateCurrentUser user;
  ASSERT_TRUE(user.active());
  const DWORD light = 1;
  user.SetLightTheme(REG_DWORD, &light, sizeof(light));
  const SecondaryWindow window = Open("theme");
  // Installed only after the window is open: whatever its creation sets is not recorded, and the
  // single call expected below must come from the method.
  DwmRecorder dwm;
  lines.Take();
  ExpectSuccessTrue(CallChannel(window.engine, "setTitleBarTheme", EncodableValue(true)));
  EXPECT_EQ(lines.Take(), Lines("setTitleBarTheme", {"[C++] SubWindow calling UpdateTheme"}));
  const std::vector<DwmAttributeCall> calls = dwm.Take();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].window, window.hwnd);
  EXPECT_EQ(calls[0].attribute, 20u);
  // The call passes true, yet the stored value 1 means light, so the dark flag must be FALSE: the
  // setting decides, not the argument.
  EXPECT_EQ(calls[0].value, FALSE);
}

TEST_F(SubWindowTest, BorderlessFullscreenCoversMonitorAndStays) {
  const SecondaryWindow window = Open("fullscreen");
  lines.Take();
  // rcMonitor, used below, is the whole monitor with the taskbar's area, unlike rcWork, so a
  // window that is merely maximised to the work area would not match.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(window.hwnd, MONITOR_DEFAULTTONEAREST), &monitor));

  // Right after entering, the style is exactly popup and visible (the system may add clipping).
  auto expect_exactly_borderless = [&] {
    // WS_POPUP is the highest of 32 bits. The cast drops the upper half of a 64-bit LONG_PTR,
    // which could otherwise spoil the comparison.
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window.hwnd, GWL_STYLE));
    EXPECT_EQ(style & ~kSystemAddedStyles, static_cast<DWORD>(WS_POPUP | WS_VISIBLE));
  };
  // Later show-state changes may add their state bits, but never a frame again.
  auto expect_no_frame = [&](const char* when) {
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window.hwnd, GWL_STYLE));
    EXPECT_TRUE(style & WS_POPUP) << when;
    // The bits are tested together and the result must be 0, so a single one that comes back is
    // enough to fail.
    EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u)
        << when;
  };
  // The second round enters fullscreen from fullscreen and must give the same style and rectangle
  // as the first.
  for (int round = 0; round < 2; ++round) {
    ExpectSuccessTrue(CallChannel(window.engine, "enterBorderlessFullscreen", EncodableValue()));
    EXPECT_EQ(lines.Take(), Lines("enterBorderlessFullscreen", {"[C++] SubWindow enterBorderlessFullscreen"}));
    expect_exactly_borderless();
    RECT rect{};
    ::GetWindowRect(window.hwnd, &rect);
    EXPECT_TRUE(::EqualRect(&rect, &monitor.rcMonitor))
        << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
  }
  // Both methods change the show state, and neither may bring the frame back while the window is
  // borderless.
  ExpectSuccessTrue(CallChannel(window.engine, "unmaximize", EncodableValue()));
  expect_no_frame("after unmaximize");
  ExpectSuccessTrue(CallChannel(window.engine, "maximize", EncodableValue()));
  expect_no_frame("after maximize");
}

TEST_F(SubWindowTest, CloseAnswersFirstAndClosesOnlyThatWindow) {
  const SecondaryWindow first = Open("first");
  const SecondaryWindow second = Open("second");
  ASSERT_NE(first.engine, nullptr);
  ASSERT_NE(second.engine, nullptr);
  ExpectSuccessTrue(CallChannel(first.engine, "close", EncodableValue()));
  EXPECT_TRUE(::IsWindow(first.hwnd)) << "the answer must go out before the window handles the close";
  // Pumping lets the waiting close run. Until then the window has to exist, as the line above
  // checks.
  EXPECT_TRUE(PumpMessagesUntil([&] { return !::IsWindow(first.hwnd); }));
  EXPECT_TRUE(::IsWindow(second.hwnd));
  EXPECT_TRUE(::IsWindow(main_window->NativeHandle()));
  // The remaining window still answers on its own channel.
  ExpectSuccessTrue(CallChannel(second.engine, "minimize", EncodableValue()));
  EXPECT_TRUE(::IsIconic(second.hwnd));
}

TEST_F(SubWindowTest, UnknownNamesAreNotImplemented) {
  const SecondaryWindow window = Open("unknown");
  // Names match whole: a known name with more after it, or only its beginning, is another
  // method ("minimized" would otherwise minimise the window).
  for (const std::string method :
       {"resize", "Minimize", "CLOSE", "", "focusWindowNow", "minimized", "focus"}) {
    // Empties the list for each name, which removes the lines from opening the window the first
    // time and those of the earlier name afterwards.
    lines.Take();
    const ChannelAnswer answer = CallChannel(window.engine, method, EncodableValue());
    EXPECT_EQ(answer.outcome, ChannelAnswer::kNotImplemented) << method;
    EXPECT_EQ(lines.Take(), Lines(method, {"[C++] SubWindow unknown method: " + method}));
  }
  // Checked once after all the names: none of them may have hidden or minimised the window.
  EXPECT_TRUE(::IsWindowVisible(window.hwnd));
  EXPECT_FALSE(::IsIconic(window.hwnd));
}

// Presses the primary button over the middle of a window's client area, where the
// application's own title bar would be, and lets go of it when the object goes.
class HeldButton {
 public:
  explicit HeldButton(HWND window) {
    RECT client{};
    ::GetClientRect(window, &client);
    // A client area of 300 by 200 gives the point (150, 100), which is then turned into screen
    // coordinates. The cursor has to be there before the press, because the button event carries
    // no position of its own.
    POINT middle{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
    ::ClientToScreen(window, &middle);
    ::SetCursorPos(middle.x, middle.y);
    held = SendPrimaryButton(true);
  }
  // Runs also when an ASSERT ends the test early, so the button does not stay down for the tests
  // that follow.
  ~HeldButton() { SendPrimaryButton(false); }
  bool held = false;
};

// Lets go of the primary button after a while, unless told first that it is not needed:
// ends a move loop that would otherwise wait for the user.
class ButtonReleaser {
 public:
  explicit ButtonReleaser(DWORD after_ms)
      : stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), worker([this, after_ms] {
          // Only a timeout releases the button. When Finish() sets the event first, the wait ends
          // with another result and released_at_ms stays 0.
          if (::WaitForSingleObject(stop.get(), after_ms) == WAIT_TIMEOUT) {
            // Noted before the button goes up, so an answer caused by the release cannot carry an
            // earlier time.
            released_at_ms = ::GetTickCount64();
            SendPrimaryButton(false);
          }
        }) {}
  ~ButtonReleaser() { Finish(); }
  // Wakes the worker and waits for it, after which released_at_ms no longer changes. The
  // destructor calls it again, and joinable() makes the second call skip the join.
  void Finish() {
    ::SetEvent(stop.get());
    if (worker.joinable()) worker.join();
  }
  // Members are initialised in this order, not in that of the constructor's list: the event and
  // the time must exist before the worker starts, so the thread has to stay last.
  win32::OwnedKernelHandle stop;
  std::atomic<unsigned long long> released_at_ms{0};
  std::thread worker;
};

TEST_F(SubWindowTest, StartDraggingWithButtonHeldAnswersOnlyAfterMoveEnds) {
  const SecondaryWindow window = Open("drag");
  ::SetForegroundWindow(window.hwnd);
  // The drag is tried only once the window is in front, since another foreground window could take
  // the mouse input.
  ASSERT_TRUE(PumpMessagesUntil([&] { return ::GetForegroundWindow() == window.hwnd; }));
  HeldButton button(window.hwnd);
  ASSERT_TRUE(button.held);

  // The button stays down this long, then the move loop may end: the answer must wait for it.
  constexpr DWORD kButtonHeldForMs = 800;
  // Made after the button, so it is destroyed first and its thread has ended before HeldButton
  // sends the last button-up. It has to run on its own thread, because this one is busy inside the
  // call.
  ButtonReleaser releaser(kButtonHeldForMs);
  const unsigned long long called_at_ms = ::GetTickCount64();
  const ChannelAnswer answer = CallChannel(window.engine, "startDragging", EncodableValue());
  releaser.Finish();
  ExpectSuccessTrue(answer);
  // A value of 0 means that Finish() came before the 800 ms were over, so the call returned while
  // the button was still down.
  ASSERT_NE(releaser.released_at_ms.load(), 0u) << "answered before the button went up";
  // Both times come from GetTickCount64 and can be compared directly: with a release at 5800, an
  // answer at 5800 or later passes and one at 5790 fails.
  EXPECT_GE(answer.answered_at_ms, releaser.released_at_ms.load())
      << "answered " << answer.answered_at_ms - called_at_ms << " ms after the call";
}

TEST_F(SubWindowTest, StartDraggingWithoutAButtonAnswersAtOnce) {
  const SecondaryWindow window = Open("no drag");
  ::SetForegroundWindow(window.hwnd);
  ASSERT_TRUE(SendPrimaryButton(false));
  ASSERT_TRUE(PumpMessagesUntil([&] {
    // The high bit of GetAsyncKeyState means the button is down now. The button-up sent above
    // takes effect asynchronously, so the test waits for it.
    return ::GetForegroundWindow() == window.hwnd && !(::GetAsyncKeyState(VK_LBUTTON) & 0x8000);
  }));
  lines.Take();

  // Should a move loop start anyway, it would wait for a button-up; this one comes late, as a
  // deadline that ends such a loop.
  constexpr DWORD kLateButtonUpMs = 8000;
  ButtonReleaser releaser(kLateButtonUpMs);
  const ChannelAnswer answer = CallChannel(window.engine, "startDragging", EncodableValue());
  // Ends the wait early, so a passing test does not take the full 8 seconds.
  releaser.Finish();
  ExpectSuccessTrue(answer);
  EXPECT_EQ(releaser.released_at_ms.load(), 0u) << "the answer waited for a button-up";
  EXPECT_FALSE(InMoveLoop(window.hwnd));
  // No further line may follow the entry line when there is nothing to drag.
  EXPECT_EQ(lines.Take(), Lines("startDragging"));
}

TEST_F(SubWindowTest, WindowsShareOneIconPairAndLeaveNoGdiObjectsBehind) {
  // The first window loads the pair that all later ones show.
  const SecondaryWindow first = Open("first");
  ASSERT_NE(first.engine, nullptr);
  const LRESULT big = ::SendMessageW(first.hwnd, WM_GETICON, ICON_BIG, 0);
  const LRESULT small_icon = ::SendMessageW(first.hwnd, WM_GETICON, ICON_SMALL, 0);
  ASSERT_NE(big, 0);
  ASSERT_NE(small_icon, 0);
  // Equal handles would mean that one icon serves both sizes.
  EXPECT_NE(big, small_icon);

  // Each window opened and closed again; the second one also makes what the system keeps
  // once for all later windows.
  auto open_and_close = [&](int round) {
    const SecondaryWindow window = Open("round " + std::to_string(round));
    ASSERT_NE(window.engine, nullptr);
    // Lets it paint its first frame: what painting makes stays with later windows.
    EXPECT_TRUE(PumpMessagesUntil([&] {
      StandinEngineCounters counters{};
      // Two conditions: the engine has produced a frame, and the high word of the queue status
      // shows no paint message still waiting.
      return StandinGetEngineCounters(window.id, &counters) && counters.frames >= 1 &&
             HIWORD(::GetQueueStatus(QS_PAINT)) == 0;
    })) << round;
    EXPECT_EQ(::SendMessageW(window.hwnd, WM_GETICON, ICON_BIG, 0), big) << round;
    EXPECT_EQ(::SendMessageW(window.hwnd, WM_GETICON, ICON_SMALL, 0), small_icon) << round;
    ::SendMessageW(window.hwnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !::IsWindow(window.hwnd); })) << round;
  };
  // A round that is not counted. The baseline is taken after it, so what is made once for all
  // windows is already included.
  open_and_close(0);
  const long long gdi_before = CountProcessResources(::GetCurrentProcessId()).gdi_objects;
  // A failed count would otherwise compare equal to another failed count and prove nothing.
  ASSERT_GT(gdi_before, 0);
  // Three rounds add up a leak: one object left behind per window would raise the count by 3.
  for (int round = 1; round <= 3; ++round) open_and_close(round);
  EXPECT_EQ(CountProcessResources(::GetCurrentProcessId()).gdi_objects, gdi_before);
}

}  // namespace
