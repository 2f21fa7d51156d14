// The top-level window base on real windows: DPI-scaled creation, content layout, DPI
// changes, the title-bar theme, and the window class's lifetime.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/dwm_recorder.h"
#include "support/theme_setting.h"
#include "win32/owners.h"
#include "win32_window.h"

namespace {

// Has to equal the name that the window base registers, since the class is looked up by it below.
constexpr wchar_t kClassName[] = L"FLUTTER_RUNNER_WIN32_WINDOW";

// A window base with hooks that tests can see.
class ProbeWindow : public Win32Window {
 public:
  using Win32Window::HandleMessage;
  int destroy_calls = 0;
  // Set to false before CreateNativeWindow to make the OnCreate hook fail.
  bool create_result = true;

 protected:
  bool OnCreate() override { return create_result; }
  void OnDestroy() override { ++destroy_calls; }
};

// Asks whether this executable has the class registered at this moment; the structure's contents
// are not used, but its size must be set for the call to work.
bool ClassRegistered() {
  WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  return ::GetClassInfoExW(::GetModuleHandleW(nullptr), kClassName, &info) != FALSE;
}

// A child window to hand over as content, first parented by a hidden holder like an engine view.
struct ContentFixture {
  // Declared before content, whose initialiser needs the holder as its parent.
  win32::OwnedWindow holder{::CreateWindowExW(0, L"STATIC", L"holder", WS_POPUP, 0, 0, 50, 50, nullptr,
                                        nullptr, nullptr, nullptr)};
  // A child: it goes with the holder.
  HWND content = ::CreateWindowExW(0, L"STATIC", L"content", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                   holder.get(), nullptr, nullptr, nullptr);
};

// A client rectangle starts at (0, 0) in its own window, so a parent and a child can only be
// compared in screen coordinates. The rectangle is mapped as its two corner points.
RECT ScreenRectOfClient(HWND window) {
  RECT client{};
  ::GetClientRect(window, &client);
  ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  return client;
}

struct DpiCase {
  int dpi;
  RECT expected;  // left, top, right, bottom
};

// The monitor DPI the test prefix was prepared with (96 unless the DPI runner set another).
int PreparedDpi() {
  const char* value = std::getenv("HOST_TEST_DPI");
  return value != nullptr ? std::atoi(value) : 96;
}

TEST(Win32WindowCreation, HiddenAtPositionAndSizeScaledToMonitorDpi) {
  // Position and size are scaled separately and then added. At 120 DPI, 10 * 1.25 = 12.5 becomes
  // 12 and 1280 * 1.25 = 1600, so the right edge is 12 + 1600 = 1612.
  const DpiCase cases[] = {
      {96, {10, 10, 10 + 1280, 10 + 720}},
      {120, {12, 12, 12 + 1600, 12 + 900}},   // 12.5 truncated
      {144, {15, 15, 15 + 1920, 15 + 1080}},
  };
  const int dpi = PreparedDpi();
  const DpiCase* selected = nullptr;
  for (const DpiCase& c : cases) {
    if (c.dpi == dpi) selected = &c;
  }
  // An unlisted DPI fails here, before the null pointer would be used.
  ASSERT_NE(selected, nullptr) << "no expectation for " << dpi << " DPI";

  ProbeWindow window;
  ASSERT_TRUE(window.CreateNativeWindow(L"Vembra Notes", WindowOrigin(10, 10), WindowSize(1280, 720)));
  HWND hwnd = window.NativeHandle();
  ASSERT_NE(hwnd, nullptr);

  RECT rect{};
  ::GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.left, selected->expected.left);
  EXPECT_EQ(rect.top, selected->expected.top);
  EXPECT_EQ(rect.right, selected->expected.right);
  EXPECT_EQ(rect.bottom, selected->expected.bottom);

  EXPECT_FALSE(::IsWindowVisible(hwnd));
  // The mask has several bits, and comparing with the whole mask demands all of them rather than
  // any one.
  EXPECT_EQ(static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_STYLE)) & WS_OVERLAPPEDWINDOW,
            static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
  wchar_t class_name[64] = {};
  ::GetClassNameW(hwnd, class_name, 64);
  EXPECT_STREQ(class_name, kClassName);
  wchar_t title[64] = {};
  ::GetWindowTextW(hwnd, title, 64);
  EXPECT_STREQ(title, L"Vembra Notes");
  EXPECT_NE(::SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(::SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0), 0);
  // The class must carry an icon of its own, besides the two that the window reports.
  EXPECT_NE(::GetClassLongPtrW(hwnd, GCLP_HICON), 0);
}

TEST(Win32WindowCreation, OriginOnNoMonitorUsesNearestAndFailedOnCreateYieldsFalse) {
  ProbeWindow window;
  // The hook fails after the native window was made, so creation yields false while the handle is
  // still there to be measured.
  window.create_result = false;
  EXPECT_FALSE(window.CreateNativeWindow(L"far", WindowOrigin(-30000, -30000), WindowSize(480, 320)));
  // The window stays until the object goes.
  HWND hwnd = window.NativeHandle();
  ASSERT_NE(hwnd, nullptr);
  RECT rect{};
  ::GetWindowRect(hwnd, &rect);
  // The size shows that a DPI was found although the origin lies on no monitor: at 120 DPI, 480 *
  // 120 / 96 = 600 and 320 * 120 / 96 = 400.
  EXPECT_EQ(rect.right - rect.left, 480 * PreparedDpi() / 96);
  EXPECT_EQ(rect.bottom - rect.top, 320 * PreparedDpi() / 96);
}

TEST(Win32WindowContent, CoversClientAreaAndFollowsResizes) {
  ProbeWindow window;
  ASSERT_TRUE(window.CreateNativeWindow(L"content", WindowOrigin(40, 40), WindowSize(400, 300)));
  HWND hwnd = window.NativeHandle();

  // Before any content a resize only reads the client area.
  ::SetWindowPos(hwnd, nullptr, 0, 0, 420, 320, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  ContentFixture fixture;
  // Takes the child from its holder: the lines below expect the window as its new parent and the
  // whole client area as its size, without any resize in between.
  window.SetContent(fixture.content);
  EXPECT_EQ(::GetParent(fixture.content), hwnd);
  RECT client = ScreenRectOfClient(hwnd);
  RECT content = ScreenRectOfClient(fixture.content);
  EXPECT_TRUE(::EqualRect(&client, &content));

  ::SetWindowPos(hwnd, nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  client = ScreenRectOfClient(hwnd);
  content = ScreenRectOfClient(fixture.content);
  EXPECT_TRUE(::EqualRect(&client, &content));
  // Shows that the resize really happened. At the earlier width of 420 both rectangles would also
  // be equal, but narrower than 500.
  EXPECT_GT(client.right - client.left, 500);
}

TEST(Win32WindowDpi, DpiChangeAppliesSuggestedRectWithoutActivation) {
  ProbeWindow window;
  ASSERT_TRUE(window.CreateNativeWindow(L"dpi", WindowOrigin(30, 30), WindowSize(300, 200)));
  HWND hwnd = window.NativeHandle();
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);

  // Another window holds the activation before and must still hold it after.
  const win32::OwnedWindow other(::CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                             700, 500, 200, 150, nullptr, nullptr, nullptr, nullptr));
  ::SetActiveWindow(other.get());
  ASSERT_EQ(::GetActiveWindow(), other.get());

  // Deliberately not a scaled size: 300 by 200 taken from 96 to 120 DPI would be 375 by 250, so
  // only a window that uses the suggested 517 by 333 can match.
  RECT suggested{123, 87, 123 + 517, 87 + 333};
  EXPECT_EQ(::SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(120, 120),
                           reinterpret_cast<LPARAM>(&suggested)),
            0);
  RECT rect{};
  ::GetWindowRect(hwnd, &rect);
  EXPECT_TRUE(::EqualRect(&rect, &suggested))
      << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
  EXPECT_EQ(::GetActiveWindow(), other.get());
}

// One stored registry value and what the title bar should get from it. When expect_call is false,
// expected_dark is not looked at.
struct ThemeCase {
  const char* label;
  DWORD type;  // 0: value missing
  std::vector<BYTE> data;
  bool expect_call;
  BOOL expected_dark;
};

// The bytes as the registry holds a DWORD, lowest first: Dword(5) is 05 00 00 00.
std::vector<BYTE> Dword(DWORD value) {
  return {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
}

class Win32WindowTheme : public testing::TestWithParam<ThemeCase> {};

// The setting and the recorder must both be in place before the window is made, because creation
// already applies the theme and is the first of the three expected calls.
TEST_P(Win32WindowTheme, AppliesSystemSettingOrLeavesTitleBar) {
  const ThemeCase& c = GetParam();
  PrivateCurrentUser user;
  ASSERT_TRUE(user.active());
  c.type == 0 ? user.SetLightTheme(0, nullptr, 0)
              : user.SetLightTheme(c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
  DwmRecorder dwm;
  // Without the hook the cases that expect no call would pass without having tested anything.
  ASSERT_TRUE(dwm.installed());

  ProbeWindow window;
  ASSERT_TRUE(window.CreateNativeWindow(L"theme", WindowOrigin(20, 20), WindowSize(200, 100)));
  HWND hwnd = window.NativeHandle();
  // Creation, the class-level operation and a colour change notice all apply the setting.
  Win32Window::UpdateTheme(hwnd);
  ::SendMessageW(hwnd, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);

  const std::vector<DwmAttributeCall> calls = dwm.Take();
  if (!c.expect_call) {
    EXPECT_TRUE(calls.empty()) << calls.size() << " calls";
    return;
  }
  // One call each from creation, UpdateTheme and the colour change message.
  ASSERT_EQ(calls.size(), 3u);
  for (const DwmAttributeCall& call : calls) {
    EXPECT_EQ(call.window, hwnd);
    EXPECT_EQ(call.attribute, 20u);
    EXPECT_EQ(call.size, 4u);
    EXPECT_EQ(call.value, c.expected_dark);
  }
}

// The string and binary cases also hold four bytes, and the binary one has the very bytes of
// zero_is_dark, so it is the type alone that must rule them out.
INSTANTIATE_TEST_SUITE_P(
    AppsUseLightTheme, Win32WindowTheme,
    testing::Values(ThemeCase{"zero_is_dark", REG_DWORD, Dword(0), true, TRUE},
                    ThemeCase{"one_is_light", REG_DWORD, Dword(1), true, FALSE},
                    ThemeCase{"five_is_light", REG_DWORD, Dword(5), true, FALSE},
                    ThemeCase{"missing_no_call", 0, {}, false, FALSE},
                    ThemeCase{"string_no_call", REG_SZ, {'0', 0, 0, 0}, false, FALSE},
                    ThemeCase{"binary_no_call", REG_BINARY, Dword(0), false, FALSE}),
    [](const testing::TestParamInfo<ThemeCase>& info) { return info.param.label; });

TEST(Win32WindowLifetime, RecreationDestroysEarlierWindowAndLastObjectUnregistersClass) {
  {
    // Two objects, so that the second still needs the class while the first replaces its window.
    ProbeWindow first;
    ProbeWindow second;
    ASSERT_TRUE(first.CreateNativeWindow(L"one", WindowOrigin(10, 10), WindowSize(100, 100)));
    ASSERT_TRUE(second.CreateNativeWindow(L"two", WindowOrigin(10, 10), WindowSize(100, 100)));
    HWND earlier = first.NativeHandle();
    const int destroys_before = first.destroy_calls;
    ASSERT_TRUE(first.CreateNativeWindow(L"one again", WindowOrigin(10, 10), WindowSize(100, 100)));
    EXPECT_FALSE(::IsWindow(earlier));
    EXPECT_NE(first.NativeHandle(), earlier);
    // Only an increase is required, as the hook may run more than once for one window.
    EXPECT_GT(first.destroy_calls, destroys_before);
    EXPECT_TRUE(ClassRegistered());
  }
  // Both objects have gone at the end of the block, and the class must go with the last of them.
  EXPECT_FALSE(ClassRegistered());

  // The class comes back for the next window.
  ProbeWindow again;
  ASSERT_TRUE(again.CreateNativeWindow(L"again", WindowOrigin(10, 10), WindowSize(100, 100)));
  EXPECT_TRUE(ClassRegistered());
}

class Win32WindowClose : public testing::TestWithParam<bool> {};

TEST_P(Win32WindowClose, PostsQuitWithZeroOnlyWhenAskedThenRunsTheClosedHandlerOnce) {
  const bool quit_on_close = GetParam();
  MSG stale;
  // A quit message left by an earlier test would look like one posted by this window, so the queue
  // is cleared of them first.
  while (::PeekMessageW(&stale, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  // The variables that the handler writes are declared before the window, so they still exist if
  // destroying the window runs it.
  int closes = 0;
  bool quit_pending_at_close = false;
  HWND handle_at_close = nullptr;
  ProbeWindow window;
  ASSERT_TRUE(window.CreateNativeWindow(L"close", WindowOrigin(10, 10), WindowSize(100, 100)));
  window.SetQuitOnClose(quit_on_close);
  window.SetClosedHandler([&] {
    ++closes;
    handle_at_close = window.NativeHandle();
    MSG pending;
    // Only looks: the message stays in the queue for the check after the close. Being true here
    // shows that the quit is posted before the handler runs.
    quit_pending_at_close = ::PeekMessageW(&pending, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
  });
  HWND hwnd = window.NativeHandle();
  ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_EQ(window.NativeHandle(), nullptr);
  EXPECT_GE(window.destroy_calls, 1);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(handle_at_close, nullptr) << "the window handle outlived WM_DESTROY";
  EXPECT_EQ(quit_pending_at_close, quit_on_close);

  MSG quit{};
  const bool quit_posted = ::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
  // Holds in both directions: a quit must be there when asked for and must be absent otherwise.
  EXPECT_EQ(quit_posted, quit_on_close);
  if (quit_posted) {
    EXPECT_EQ(quit.wParam, 0u);
  }

  // A window that the object destroys itself is closed once as well; one already gone is not
  // closed again.
  window.DestroyNativeWindow();
  EXPECT_EQ(closes, 1);
  // The handler set above stays in force for the new window, so its destruction brings the count
  // to 2.
  ASSERT_TRUE(window.CreateNativeWindow(L"close again", WindowOrigin(10, 10), WindowSize(100, 100)));
  hwnd = window.NativeHandle();
  window.DestroyNativeWindow();
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_EQ(closes, 2);
  // Clears any quit that the second window posted, so that it does not reach the tests that
  // follow.
  while (::PeekMessageW(&stale, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

INSTANTIATE_TEST_SUITE_P(QuitWhenClosed, Win32WindowClose, testing::Bool());

}  // namespace
