// The main window on the stand-in engine, in this process: plug-in registration, the native
// window channel as the application sees it, and message routing through the engine.
#include <gtest/gtest.h>
#include <standin_dart.h>
#include <standin_switches.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "flutter_window.h"
#include "scoped_environment.h"
#include "support/debug_lines.h"
#include "support/dwm_recorder.h"
#include "support/test_projects.h"
#include "support/theme_setting.h"
#include "support/window_channel_client.h"

namespace {

using flutter::EncodableMap;
using flutter::EncodableValue;
using test_support::ScopedEnvironment;

// Asks twice: with no buffer to learn the count, then with one of that size, trimmed to what the
// second call reports. The records go on growing while the process runs, so tests compare with a
// count taken beforehand.
std::vector<StandinPluginRegistration> Registrations() {
  std::vector<StandinPluginRegistration> records(StandinGetPluginRegistrations(nullptr, 0));
  records.resize(StandinGetPluginRegistrations(records.data(), records.size()));
  return records;
}

// Compared by index, so moving a name here is a change of the expected registration order. The
// same name is expected for the plug-in and for its registrar.
const char* const kPluginOrder[] = {
    "DesktopDropPlugin", "DesktopMultiWindowPlugin", "FileSelectorWindows",
    "FlutterInappwebviewWindowsPluginCApi", "FlutterSecureStorageWindowsPlugin",
    "IrondashEngineContextPluginCApi", "LocalAuthPlugin", "PrintingPlugin",
    "ScreenRetrieverWindowsPluginCApi", "SharePlusWindowsPluginCApi",
    "SuperNativeExtensionsPluginCApi", "UrlLauncherWindows", "WindowManagerPlugin"};

// Builds a fresh main window for each test and keeps what its creation left behind: the engine,
// its id and the debug lines. Tests that count things work with differences, since other tests in
// the same process add to the same records.
class MainWindowTest : public testing::Test {
 protected:
  // The registration count has to be read before the window exists, or the main window's own
  // plug-ins would be counted as earlier ones. A failed ASSERT here keeps GoogleTest from running
  // the test body, so the tests can rely on the window and the engine.
  void SetUp() override {
    registrations_before = Registrations().size();
    window = std::make_unique<FlutterWindow>(QuietApplicationProject());
    ASSERT_TRUE(window->CreateNativeWindow(L"Vembra Notes", WindowOrigin(10, 10), WindowSize(640, 400)));
    hwnd = window->NativeHandle();
    engine = EngineOfWindow(hwnd, &engine_id);
    ASSERT_NE(engine, nullptr);
    // Taking the lines also empties the recorder, so a later Take in a test shows just what was
    // written after creation.
    creation_lines = lines.Take();
  }

  std::vector<std::string> creation_lines;
  size_t registrations_before = 0;
  // Declared before the window, so it is constructed before the window is made and destroyed after
  // the window has gone.
  DebugLines lines;
  std::unique_ptr<FlutterWindow> window;
  HWND hwnd = nullptr;
  FlutterDesktopEngineRef engine = nullptr;
  // Stays useful after the engine has ended: asking for counters by this id must then fail.
  StandinEngineId engine_id = 0;
};

// Looks at the records added since SetUp took its count. With 5 records before, the thirteen new
// ones would sit at 5 to 17. The count is asserted first because the loop indexes by it.
TEST_F(MainWindowTest, RegistersThirteenPluginsInOrderWithTheMainEngine) {
  const std::vector<StandinPluginRegistration> records = Registrations();
  ASSERT_EQ(records.size() - registrations_before, std::size(kPluginOrder));
  for (size_t i = 0; i < std::size(kPluginOrder); ++i) {
    const StandinPluginRegistration& record = records[registrations_before + i];
    EXPECT_STREQ(record.plugin_name, kPluginOrder[i]) << i;
    EXPECT_STREQ(record.registrar_name, kPluginOrder[i]) << i;
    EXPECT_TRUE(record.registrar_valid) << i;
    EXPECT_EQ(record.engine_id, engine_id) << i;
  }
}

// Whole vectors are compared, so an extra line, a missing one or a changed order fails as well.
TEST_F(MainWindowTest, CreationWritesItsTwoLines) {
  EXPECT_EQ(creation_lines, (std::vector<std::string>{
                                "[C++] FlutterWindow::OnCreate() called",
                                "[C++] MethodChannel registered on vembra/window_native"}));
}

TEST_F(MainWindowTest, ViewFillsClientAreaAndWindowStaysHidden) {
  StandinEngineInfo engines[32];
  const size_t count = StandinEnumerateEngines(engines, 32);
  HWND view = nullptr;
  for (size_t i = 0; i < count && i < 32; ++i) {
    if (engines[i].id == engine_id) view = engines[i].view;
  }
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(::GetParent(view), hwnd);
  RECT client{}, view_rect{};
  ::GetClientRect(hwnd, &client);
  ::GetClientRect(view, &view_rect);
  EXPECT_EQ(view_rect.right, client.right);
  EXPECT_EQ(view_rect.bottom, client.bottom);
  EXPECT_FALSE(::IsWindowVisible(hwnd));
  StandinEngineCounters counters{};
  ASSERT_TRUE(StandinGetEngineCounters(engine_id, &counters));
  EXPECT_EQ(counters.redraws, 1u);
}

// One call on the window channel and what it must cause: the outcome, the complete debug output
// and whether the title bar theme is applied.
struct MainCallCase {
  const char* label;
  std::string method;
  EncodableValue arguments;
  ChannelAnswer::Outcome outcome;
  std::vector<std::string> lines;
  bool applies_theme;
};

// A method nobody handles is still logged as called first. For the empty name both lines end right
// after the colon and space.
std::vector<std::string> UnknownLines(const std::string& method) {
  return {"[C++] MethodChannel called: " + method, "[C++] Unknown method: " + method};
}

// The four theme cases differ in their arguments alone and expect the same result, which shows
// that the arguments are ignored.
std::vector<MainCallCase> MainCallCases() {
  const std::vector<std::string> theme_lines = {"[C++] MethodChannel called: setTitleBarTheme",
                                                "[C++] Calling UpdateTheme"};
  std::vector<MainCallCase> cases = {
      {"theme_no_arguments", "setTitleBarTheme", EncodableValue(), ChannelAnswer::kSuccess, theme_lines, true},
      {"theme_bool", "setTitleBarTheme", EncodableValue(false), ChannelAnswer::kSuccess, theme_lines, true},
      {"theme_string", "setTitleBarTheme", EncodableValue("light"), ChannelAnswer::kSuccess, theme_lines, true},
      {"theme_map", "setTitleBarTheme",
       EncodableValue(EncodableMap{{EncodableValue("dark"), EncodableValue(false)}}),
       ChannelAnswer::kSuccess, theme_lines, true},
      {"focus", "focusWindow", EncodableValue(), ChannelAnswer::kSuccess,
       {"[C++] MethodChannel called: focusWindow", "[C++] Calling SetForegroundWindow"}, false},
      {"other_case", "SetTitleBarTheme", EncodableValue(), ChannelAnswer::kNotImplemented,
       UnknownLines("SetTitleBarTheme"), false},
      {"empty_name", "", EncodableValue(), ChannelAnswer::kNotImplemented, UnknownLines(""), false},
      // Names match whole: a known name with more after it, or a known name's beginning, is
      // another method.
      {"known_name_and_more", "focusWindowNow", EncodableValue(), ChannelAnswer::kNotImplemented,
       UnknownLines("focusWindowNow"), false},
      {"known_name_cut_short", "focus", EncodableValue(), ChannelAnswer::kNotImplemented,
       UnknownLines("focus"), false},
  };
  // The main window must refuse these seven names. They are string literals, so the pointers kept
  // as labels outlive the loop, and being plain letters they also serve as test names.
  for (const char* secondary_only : {"setAsFrameless", "minimize", "maximize", "unmaximize", "close",
                                     "startDragging", "enterBorderlessFullscreen"}) {
    cases.push_back({secondary_only, secondary_only, EncodableValue(), ChannelAnswer::kNotImplemented,
                     UnknownLines(secondary_only), false});
  }
  return cases;
}

// Takes the parameter through WithParamInterface because MainWindowTest already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class MainWindowChannel : public MainWindowTest,
                          public testing::WithParamInterface<MainCallCase> {};

// The theme setting is put at 0, dark, before the call. The cases that pass false or "light" must
// still end in TRUE, so a handler that began to honour its arguments would fail here.
TEST_P(MainWindowChannel, AnswersAndWritesItsLines) {
  const MainCallCase& c = GetParam();
  PrivateCurrentUser user;
  ASSERT_TRUE(user.active());
  const DWORD dark = 0;
  user.SetLightTheme(REG_DWORD, &dark, sizeof(dark));
  // Set up after the window and right before the call, so that the list can be compared with what
  // this one call causes.
  DwmRecorder dwm;

  const ChannelAnswer answer = CallChannel(engine, c.method, c.arguments);
  EXPECT_EQ(answer.outcome, c.outcome) << OutcomeName(answer.outcome);
  if (c.outcome == ChannelAnswer::kSuccess) {
    // Must be an ASSERT: std::get on another alternative would throw.
    ASSERT_TRUE(std::holds_alternative<bool>(answer.value));
    EXPECT_TRUE(std::get<bool>(answer.value));
  }
  EXPECT_EQ(lines.Take(), c.lines);

  const std::vector<DwmAttributeCall> calls = dwm.Take();
  if (c.applies_theme) {
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].window, hwnd);
    EXPECT_EQ(calls[0].attribute, 20u);
    EXPECT_EQ(calls[0].value, TRUE);  // from the setting, whatever the caller passed
  } else {
    // Holds for focusWindow too, which succeeds without touching the title bar.
    EXPECT_TRUE(calls.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, MainWindowChannel, testing::ValuesIn(MainCallCases()),
                         [](const testing::TestParamInfo<MainCallCase>& info) {
                           return info.param.label;
                         });

// The call answers success although the window is not restored: success says that the request was
// handled, not that the window came up.
TEST_F(MainWindowTest, FocusLeavesMinimisedWindowMinimised) {
  ::ShowWindow(hwnd, SW_MINIMIZE);
  ASSERT_TRUE(::IsIconic(hwnd));
  const ChannelAnswer answer = CallChannel(engine, "focusWindow", EncodableValue());
  EXPECT_EQ(answer.outcome, ChannelAnswer::kSuccess);
  EXPECT_TRUE(::IsIconic(hwnd));
}

// SendMessage to a window of the same thread returns after the message is handled, so the counters
// can be read at once. The engine is offered the message first, and the fonts are reloaded because
// it does not claim it.
TEST_F(MainWindowTest, FontChangeReloadsFontsUnlessEngineClaimsIt) {
  StandinEngineCounters before{}, after{};
  ASSERT_TRUE(StandinGetEngineCounters(engine_id, &before));
  ::SendMessageW(hwnd, WM_FONTCHANGE, 0, 0);
  ASSERT_TRUE(StandinGetEngineCounters(engine_id, &after));
  EXPECT_EQ(after.font_reloads, before.font_reloads + 1);
  EXPECT_EQ(after.top_level_offered, before.top_level_offered + 1);
}

// Destroys the window from outside, then through the object, then ends the object. The reset also
// leaves the fixture's pointer null, so nothing is torn down once more when the fixture ends. None
// of these steps may write a debug line.
TEST_F(MainWindowTest, DestroyingWindowEndsEngineOnceAndStopsChannel) {
  ::DestroyWindow(hwnd);
  EXPECT_EQ(EngineOfWindow(hwnd), nullptr);
  StandinEngineCounters counters{};
  EXPECT_FALSE(StandinGetEngineCounters(engine_id, &counters));
  // Neither a second teardown nor the object's end touches the ended controller again.
  window->DestroyNativeWindow();
  window.reset();
  EXPECT_EQ(lines.Take(), std::vector<std::string>{});
}

// Does not use the fixture, whose window would exist before the body could set the switch. The
// switch pairs a message with the result the engine answers: 0x1D:7 makes the WM_FONTCHANGE sent
// below return 7.
TEST(MainWindowEngineClaims, ClaimedMessageSkipsFontReloadAndBaseHandling) {
  ScopedEnvironment claim(STANDIN_CLAIM_MESSAGE_VAR, L"0x1D:7;0x5:0");  // WM_FONTCHANGE, WM_SIZE
  FlutterWindow window(QuietApplicationProject());
  ASSERT_TRUE(window.CreateNativeWindow(L"claims", WindowOrigin(10, 10), WindowSize(400, 300)));
  HWND hwnd = window.NativeHandle();
  StandinEngineId id = 0;
  ASSERT_NE(EngineOfWindow(hwnd, &id), nullptr);

  StandinEngineCounters before{}, after{};
  ASSERT_TRUE(StandinGetEngineCounters(id, &before));
  EXPECT_EQ(::SendMessageW(hwnd, WM_FONTCHANGE, 0, 0), 7);
  ASSERT_TRUE(StandinGetEngineCounters(id, &after));
  EXPECT_EQ(after.font_reloads, before.font_reloads);
  EXPECT_EQ(after.top_level_claimed, before.top_level_claimed + 1);

  // A claimed WM_SIZE never reaches the content layout of the window base.
  HWND view = nullptr;
  StandinEngineInfo engines[32];
  const size_t count = StandinEnumerateEngines(engines, 32);
  for (size_t i = 0; i < count && i < 32; ++i) {
    if (engines[i].id == id) view = engines[i].view;
  }
  RECT view_before{};
  ::GetClientRect(view, &view_before);
  ::SetWindowPos(hwnd, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT view_after{};
  ::GetClientRect(view, &view_after);
  // The frame grows from 400 by 300 to 900 by 700, yet the view keeps its old size because the
  // engine claimed the WM_SIZE that would have led to the layout.
  EXPECT_TRUE(::EqualRect(&view_before, &view_after));
}

// The ways the engine library can refuse the main window's view controller. In each it has
// ended the engine it was given, or never made one.
struct FailureCase {
  const char* label;
  const wchar_t* switch_name;  // null: none
  // False starts the window with a project that has no application, which is a refusal needing no
  // switch.
  bool with_application;
};

// Shown by GoogleTest for a failing case instead of the bytes of the case.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.label; }

class MainWindowFailure : public testing::TestWithParam<FailureCase> {};

// The three baselines are counts for the whole process, so they are read before the window is
// made. The inner block ends the window within the test, so its destructor is covered by the
// checks that follow.
TEST_P(MainWindowFailure, NoPluginsAndNothingReachesTheEndedEngine) {
  const FailureCase& c = GetParam();
  DebugLines lines;
  const size_t registrations_before = Registrations().size();
  const size_t engines_before = StandinEnumerateEngines(nullptr, 0);
  const uint64_t ended_engine_calls_before = StandinCountEndedEngineCalls();
  {
    // With no switch to set, an unused name is set instead, so that the one scoped object serves
    // all cases. It is declared before the window and so outlives it.
    ScopedEnvironment fail(c.switch_name ? c.switch_name : L"STANDIN_UNUSED", L"1");
    FlutterWindow window(c.with_application ? QuietApplicationProject() : ProjectWithoutApplication());
    EXPECT_FALSE(window.CreateNativeWindow(L"Vembra Notes", WindowOrigin(10, 10), WindowSize(300, 200)));
    EXPECT_EQ(StandinEnumerateEngines(nullptr, 0), engines_before);
    // The window stays until the object goes; what it gets meanwhile goes to its own handling
    // and never to the engine that the failed controller stood for.
    ASSERT_NE(window.NativeHandle(), nullptr);
    EXPECT_EQ(::SendMessageW(window.NativeHandle(), WM_FONTCHANGE, 0, 0), 0);
    ::SetWindowPos(window.NativeHandle(), nullptr, 0, 0, 420, 260, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(window.NativeHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(StandinCountEndedEngineCalls(), ended_engine_calls_before);
  }
  // Asked again now that the window's destructor has run, since teardown could reach the ended
  // engine too.
  EXPECT_EQ(StandinCountEndedEngineCalls(), ended_engine_calls_before);
  EXPECT_EQ(Registrations().size(), registrations_before);
  // The line about the registered channel must be missing: creation stops at the refused
  // controller, before the channel is set up.
  EXPECT_EQ(lines.Take(), std::vector<std::string>{"[C++] FlutterWindow::OnCreate() called"});
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, MainWindowFailure,
    testing::Values(FailureCase{"view_controller_refused", STANDIN_FAIL_VIEW_CONTROLLER_VAR, true},
                    FailureCase{"application_missing", nullptr, false},
                    FailureCase{"engine_not_created", STANDIN_FAIL_ENGINE_CREATE_VAR, true}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.label); });

}  // namespace
