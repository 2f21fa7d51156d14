// The view window, the counters of redraws and font reloads, and the plug-in registration
// record.
#include <gtest/gtest.h>

#include "engine_test_support.h"

namespace engine_test {
namespace {

// A visible top-level window that adopts a view, as the host does.
class HostWindow {
 public:
  // Registering the class again for a second instance fails because the name exists, but the
  // window is then created from the class already there. WS_VISIBLE is needed because a test reads
  // painted pixels.
  HostWindow() {
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"EngineTestHost";
    RegisterClassW(&window_class);
    window_ = CreateWindowExW(0, L"EngineTestHost", L"engine test", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              40, 40, 700, 540, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  // Destroying the window also destroys its child windows, including an adopted view. The check
  // covers a window that has ended earlier.
  ~HostWindow() {
    if (IsWindow(window_)) DestroyWindow(window_);
  }
  HWND get() const { return window_; }

 private:
  HWND window_;
};

// Takes client coordinates and reads what is on the window now, so the caller has to wait for
// painting first.
COLORREF PixelAt(HWND window, int x, int y) {
  HDC dc = GetDC(window);
  COLORREF color = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return color;
}

// Follows the host's steps: take the view's window, make it a child of the top-level window, size
// it to the client area and let it paint.
TEST(ViewTest, ChildWindowPaintsWhenAdopted) {
  auto controller = MakeController(FixtureFolder());
  HWND view = controller->view()->GetNativeWindow();
  ASSERT_TRUE(IsWindow(view));
  EXPECT_TRUE(GetWindowLongPtrW(view, GWL_STYLE) & WS_CHILD);
  wchar_t class_name[64] = {};
  GetClassNameW(view, class_name, 64);
  EXPECT_STREQ(class_name, L"StandinFlutterView");

  HostWindow host;
  SetParent(view, host.get());
  RECT client;
  GetClientRect(host.get(), &client);
  MoveWindow(view, 0, 0, client.right, client.bottom, TRUE);
  UpdateWindow(host.get());
  EXPECT_EQ(GetAncestor(view, GA_ROOT), host.get());
  StandinEngineInfo info = {};
  // Requires exactly one live engine, so controllers of earlier tests must be gone by now.
  ASSERT_EQ(StandinEnumerateEngines(&info, 1), 1u);
  EXPECT_EQ(info.root, host.get());
  // Accent band on top, light background below it, at the left margin, once it has painted.
  const COLORREF accent = RGB(0x3B, 0x6E, 0x8F);
  const COLORREF background = RGB(0xF4, 0xF1, 0xEA);
  // The outcome of the wait is not checked here; the two comparisons after it fail with the actual
  // colours if painting never came.
  PumpUntil([&] { return PixelAt(view, 4, 3) == accent && PixelAt(view, 4, 200) == background; });
  EXPECT_EQ(PixelAt(view, 4, 3), accent);
  EXPECT_EQ(PixelAt(view, 4, 200), background);
}

// Ends the windows in the opposite order to the usual one: the parent takes the view's window with
// it while the controller is still alive.
TEST(ViewTest, ViewDestroyedWithItsParentBeforeTheController) {
  auto controller = MakeController(FixtureFolder());
  HWND view = controller->view()->GetNativeWindow();
  {
    HostWindow host;
    SetParent(view, host.get());
  }
  EXPECT_FALSE(IsWindow(view));
  // The view object must notice the loss and report null, not the old handle.
  EXPECT_EQ(controller->view()->GetNativeWindow(), nullptr);
  controller.reset();  // must not touch the window that is gone
}

// No messages are pumped between the calls, so the counters show requests made, not frames drawn.
TEST(ViewTest, RedrawsAndFontReloadsAreCounted) {
  auto controller = MakeController(FixtureFolder());
  StandinEngineId id = EngineIdOf(*controller);
  for (int i = 0; i < 3; ++i) controller->ForceRedraw();
  controller->engine()->ReloadSystemFonts();
  controller->engine()->ReloadSystemFonts();
  StandinEngineCounters counters = Counters(id);
  EXPECT_EQ(counters.redraws, 3u);
  EXPECT_EQ(counters.font_reloads, 2u);
}

TEST(PluginRecordTest, RecordsOrderNameAndWhetherTheRegistrarWasReal) {
  auto controller = MakeController(FixtureFolder());
  StandinEngineId id = EngineIdOf(*controller);
  FlutterDesktopPluginRegistrarRef registrar =
      controller->engine()->GetRegistrarForPlugin("FileSelectorWindows");
  // A null array with size 0 only asks for the count. Records of earlier tests may be present, so
  // everything below is relative to it.
  size_t before = StandinGetPluginRegistrations(nullptr, 0);
  StandinRecordPluginRegistration("FileSelectorWindows", registrar);
  StandinRecordPluginRegistration("LocalAuthPlugin", nullptr);
  // The address of a local id stands in for a registrar. It is not null, so only a real check of
  // the pointer can tell it apart.
  StandinRecordPluginRegistration("Forged", reinterpret_cast<FlutterDesktopPluginRegistrarRef>(&id));

  std::vector<StandinPluginRegistration> records(before + 3);
  ASSERT_EQ(StandinGetPluginRegistrations(records.data(), records.size()), before + 3);
  const StandinPluginRegistration& real = records[before];
  EXPECT_STREQ(real.plugin_name, "FileSelectorWindows");
  // The order is the record's index in the list, which continues across earlier registrations.
  EXPECT_EQ(real.order, before);
  EXPECT_EQ(real.registrar_valid, 1);
  EXPECT_EQ(real.engine_id, id);
  EXPECT_STREQ(real.registrar_name, "FileSelectorWindows");
  // The null and the forged registrar are both still recorded in order, but marked invalid and
  // tied to no engine, hence engine id 0.
  for (size_t index : {before + 1, before + 2}) {
    EXPECT_EQ(records[index].order, index);
    EXPECT_EQ(records[index].registrar_valid, 0) << records[index].plugin_name;
    EXPECT_EQ(records[index].engine_id, 0u);
  }
}

}  // namespace
}  // namespace engine_test
