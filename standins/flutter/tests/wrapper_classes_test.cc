// The wrapper's public classes over the engine's C interface: view ids, the next-frame
// callback, brightness reloads, the view controller's layout, messages of other windows,
// registrar objects that end with their engine, window-proc delegates and textures.
#include <flutter/plugin_registrar_windows.h>
#include <flutter/texture_registrar.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "engine_test_support.h"

namespace engine_test {
namespace {

TEST(WrapperClasses, ViewIdAndGraphicsAdapterOfTheView) {
  auto main = MakeController(FixtureFolder());
  auto second = MakeController(FixtureFolder());
  EXPECT_EQ(main->view_id(), 0);
  EXPECT_GT(second->view_id(), 0);
  EXPECT_EQ(main->view()->GetGraphicsAdapter(), nullptr);
}

TEST(WrapperClasses, NextFrameCallbackRunsOnce) {
  auto controller = MakeController(FixtureFolder());
  int calls = 0;
  controller->engine()->SetNextFrameCallback([&calls] { ++calls; });
  ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));  // the first frame
  controller->ForceRedraw();
  const StandinEngineId id = EngineIdOf(*controller);
  ASSERT_TRUE(PumpUntil([&] { return Counters(id).frames == 2; }));
  PumpForQuietPeriod(50);
  EXPECT_EQ(calls, 1);
}

TEST(WrapperClasses, PlatformBrightnessReloadReachesTheEngine) {
  auto controller = MakeController(FixtureFolder());
  const StandinEngineId id = EngineIdOf(*controller);
  controller->engine()->ReloadPlatformBrightness();
  controller->engine()->ReloadPlatformBrightness();
  const StandinEngineCounters counters = Counters(id);
  EXPECT_EQ(counters.platform_brightness_reloads, 2u);
  EXPECT_EQ(counters.font_reloads, 0u);
}

// The platform's layout: after the table of virtual functions, the C controller, the shared
// engine and the view. A host built on one wrapper reads a controller that a plug-in built on
// the other made.
static_assert(sizeof(void*) != 8 || sizeof(flutter::FlutterViewController) == 40,
              "a view controller is 40 bytes on x64, as the platform's");
static_assert(std::has_virtual_destructor_v<flutter::FlutterViewController>);

TEST(WrapperClasses, ViewControllerIsLaidOutAsThePlatformsIs) {
  auto controller = MakeController(FixtureFolder());
  ASSERT_NE(controller->view(), nullptr);
  const auto* bytes = reinterpret_cast<const unsigned char*>(controller.get());
  auto word_at = [bytes](size_t offset) {
    void* word = nullptr;
    std::memcpy(&word, bytes + offset, sizeof(word));
    return word;
  };
  // 1: the C controller handle, whose view is the controller's view.
  auto handle = static_cast<FlutterDesktopViewControllerRef>(word_at(8));
  EXPECT_EQ(FlutterDesktopViewGetHWND(FlutterDesktopViewControllerGetView(handle)),
            controller->view()->GetNativeWindow());
  // 2: std::shared_ptr<FlutterEngine>, its stored pointer first, then its control block.
  EXPECT_EQ(word_at(16), controller->engine());
  EXPECT_NE(word_at(24), nullptr);
  // 3: std::unique_ptr<FlutterView>.
  EXPECT_EQ(word_at(32), controller->view());
}

TEST(WrapperClasses, ExternalWindowMessageIsNotHandled) {
  auto controller = MakeController(FixtureFolder());
  EXPECT_FALSE(controller->engine()->ProcessExternalWindowMessage(GetDesktopWindow(), WM_SIZE, 0, 0));
  EXPECT_EQ(Counters(EngineIdOf(*controller)).external_window_messages, 1u);
}

// A plug-in object that tells when it ends.
class EndingPlugin : public flutter::Plugin {
 public:
  explicit EndingPlugin(bool* ended) : ended_(ended) {}
  ~EndingPlugin() override { *ended_ = true; }

 private:
  bool* ended_;
};

TEST(WrapperClasses, RegistrarObjectIsKeptPerRegistrarAndEndsWithTheEngine) {
  auto controller = MakeController(FixtureFolder());
  FlutterDesktopPluginRegistrarRef ref = controller->engine()->GetRegistrarForPlugin("LocalAuthPlugin");
  auto* manager = flutter::PluginRegistrarManager::GetInstance();
  auto* registrar = manager->GetRegistrar<flutter::PluginRegistrarWindows>(ref);
  EXPECT_EQ(manager->GetRegistrar<flutter::PluginRegistrarWindows>(ref), registrar);
  EXPECT_NE(manager->GetRegistrar<flutter::PluginRegistrarWindows>(
                controller->engine()->GetRegistrarForPlugin("PrintingPlugin")),
            registrar);
  EXPECT_EQ(registrar->GetView()->GetNativeWindow(), controller->view()->GetNativeWindow());
  bool ended = false;
  registrar->AddPlugin(std::make_unique<EndingPlugin>(&ended));
  PumpForQuietPeriod(50);
  EXPECT_FALSE(ended);
  controller.reset();
  EXPECT_TRUE(ended);
}

TEST(WrapperClasses, ViewByIdOfTheRegistrarsEngine) {
  auto controller = MakeController(FixtureFolder());
  auto* registrar = flutter::PluginRegistrarManager::GetInstance()->GetRegistrar<flutter::PluginRegistrarWindows>(
      controller->engine()->GetRegistrarForPlugin("UrlLauncherWindows"));
  std::shared_ptr<flutter::FlutterView> view = registrar->GetViewById(controller->view_id());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetNativeWindow(), controller->view()->GetNativeWindow());
  EXPECT_EQ(registrar->GetViewById(controller->view_id() + 1), nullptr);
}

TEST(WrapperClasses, WindowProcDelegatesInOrderUntilOneHandles) {
  auto controller = MakeController(FixtureFolder());
  auto* registrar = flutter::PluginRegistrarManager::GetInstance()->GetRegistrar<flutter::PluginRegistrarWindows>(
      controller->engine()->GetRegistrarForPlugin("ScreenRetrieverWindowsPluginCApi"));
  std::vector<std::string> calls;
  const int first = registrar->RegisterTopLevelWindowProcDelegate(
      [&calls](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        calls.push_back("first");
        if (message == WM_APP + 1) return 7;
        return std::nullopt;
      });
  registrar->RegisterTopLevelWindowProcDelegate(
      [&calls](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
        calls.push_back("second");
        return std::nullopt;
      });
  HWND window = GetDesktopWindow();
  EXPECT_EQ(controller->HandleTopLevelWindowProc(window, WM_APP, 0, 0), std::nullopt);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  calls.clear();
  EXPECT_EQ(controller->HandleTopLevelWindowProc(window, WM_APP + 1, 0, 0), std::optional<LRESULT>(7));
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
  registrar->UnregisterTopLevelWindowProcDelegate(first);
  calls.clear();
  EXPECT_EQ(controller->HandleTopLevelWindowProc(window, WM_APP + 1, 0, 0), std::nullopt);
  EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
}

TEST(WrapperClasses, TexturesThroughTheRegistrar) {
  auto controller = MakeController(FixtureFolder());
  auto* registrar = flutter::PluginRegistrarManager::GetInstance()->GetRegistrar<flutter::PluginRegistrarWindows>(
      controller->engine()->GetRegistrarForPlugin("PrintingPlugin"));
  flutter::TextureVariant texture(flutter::PixelBufferTexture(
      [](size_t, size_t) -> const FlutterDesktopPixelBuffer* { return nullptr; }));
  flutter::TextureRegistrar* textures = registrar->texture_registrar();
  const int64_t id = textures->RegisterTexture(&texture);
  ASSERT_GE(id, 0);
  EXPECT_TRUE(textures->MarkTextureFrameAvailable(id));
  int completions = 0;
  textures->UnregisterTexture(id, [&completions] { ++completions; });
  ASSERT_TRUE(PumpUntil([&] { return completions > 0; }));
  PumpForQuietPeriod(50);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(textures->MarkTextureFrameAvailable(id));
  const StandinEngineCounters counters = Counters(EngineIdOf(*controller));
  EXPECT_EQ(counters.textures_registered, 1u);
  EXPECT_EQ(counters.texture_frames_marked, 1u);
}

}  // namespace
}  // namespace engine_test
