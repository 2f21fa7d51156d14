// The wrapper's public classes over the engine's C interface: view ids, the next-frame
// callback, the engine's and the view controller's layouts, messages of other windows,
// registrar objects that end with their engine, window-proc delegates and textures.
#include <flutter/flutter_engine.h>
#include <flutter/plugin_registrar_windows.h>
#include <flutter/texture_registrar.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine_test_support.h"

namespace engine_test {
namespace {

// The same rule as in the C interface, seen through the wrapper: with both alive, the first view
// has id 0 and the other a positive one.
TEST(WrapperClasses, ViewIdAndGraphicsAdapterOfTheView) {
  auto main = MakeController(FixtureFolder());
  auto second = MakeController(FixtureFolder());
  EXPECT_EQ(main->view_id(), 0);
  EXPECT_GT(second->view_id(), 0);
  EXPECT_EQ(main->view()->GetGraphicsAdapter(), nullptr);
}

// Here the callback is a C++ function object and is set before the first frame, which uses it up.
TEST(WrapperClasses, NextFrameCallbackRunsOnce) {
  auto controller = MakeController(FixtureFolder());
  int calls = 0;
  controller->engine()->SetNextFrameCallback([&calls] { ++calls; });
  ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));  // the first frame
  controller->ForceRedraw();
  const StandinEngineId id = EngineIdOf(*controller);
  // The first frame and the forced one make 2. Only after that does a count of one call show that
  // the callback was not kept.
  ASSERT_TRUE(PumpUntil([&] { return Counters(id).frames == 2; }));
  PumpForQuietPeriod(50);
  EXPECT_EQ(calls, 1);
}

// Reads a plain value at a byte offset of an object, as code built on the other wrapper would.
template <typename Value>
Value ValueAt(const void* object, size_t offset) {
  // Copying the bytes avoids reading the object through a pointer of the wrong type. It suits only
  // plain values such as pointers, int and bool.
  Value value{};
  std::memcpy(&value, static_cast<const unsigned char*>(object) + offset, sizeof(value));
  return value;
}

// The engine library's engine handles of the live engines.
std::vector<FlutterDesktopEngineRef> LiveEngineHandles() {
  StandinEngineInfo engines[32];
  // The count is capped at the size of the array, so the loop below stays within it whatever
  // number the call reports.
  const size_t count = std::min<size_t>(StandinEnumerateEngines(engines, 32), 32);
  std::vector<FlutterDesktopEngineRef> handles;
  for (size_t i = 0; i < count; ++i) handles.push_back(engines[i].engine);
  return handles;
}

// The platform's layout of an engine object: after the table of virtual functions, the C
// engine, the messenger, whether it owns the engine, whether it ran, the next-frame callback.
static_assert(sizeof(void*) != 8 || sizeof(flutter::FlutterEngine) == 64,
              "an engine object is 64 bytes on x64, as the platform's");
// The first operand makes this pass where pointers are not 8 bytes wide; the size is checked for
// 64-bit builds only.
static_assert(sizeof(void*) != 8 || sizeof(FlutterDesktopEngineProperties) == 48,
              "the engine properties are 48 bytes on x64, as the platform's");

// Reads the object by byte offsets and compares each value with what the public methods give. The
// offsets assume 8-byte pointers: 8 and 16 for the two pointers, 24 and 25 for the flags and 32
// for the callback.
TEST(WrapperClasses, EngineIsLaidOutAsThePlatformsIs) {
  flutter::FlutterEngine engine{flutter::DartProject(FixtureFolder())};
  const void* object = &engine;
  // 1: the C engine handle, whose registrars are the object's.
  auto handle = ValueAt<FlutterDesktopEngineRef>(object, 8);
  ASSERT_NE(handle, nullptr);
  // 2: std::unique_ptr<BinaryMessenger>.
  EXPECT_EQ(ValueAt<void*>(object, 16), engine.messenger());
  // 3 and 4: owns_engine_, run_succeeded_.
  EXPECT_EQ(ValueAt<bool>(object, 24), true);
  // Read before and after Run, so the byte is shown to follow the run and not just to hold a fixed
  // value.
  EXPECT_EQ(ValueAt<bool>(object, 25), false);
  ASSERT_TRUE(engine.Run());
  EXPECT_EQ(ValueAt<bool>(object, 25), true);
  const std::vector<FlutterDesktopEngineRef> live = LiveEngineHandles();
  // Shows that the word at offset 8 is a real engine handle: the engine library lists the same one
  // among its live engines.
  EXPECT_NE(std::find(live.begin(), live.end(), handle), live.end());
  EXPECT_EQ(FlutterDesktopEngineGetPluginRegistrar(handle, "PrintingPlugin"),
            engine.GetRegistrarForPlugin("PrintingPlugin"));
  // 5: std::function<void()> next_frame_callback_, set until the frame comes.
  const auto* callback = reinterpret_cast<const std::function<void()>*>(
      reinterpret_cast<const unsigned char*>(object) + 32);
  // Tests whether the function object holds a target. It is empty until a callback is set.
  EXPECT_FALSE(*callback);
  engine.SetNextFrameCallback([] {});
  // Nothing has been pumped since the callback was set, so no frame can have used it up yet.
  EXPECT_TRUE(*callback);

  // A view controller's engine object no longer owns its engine, and was never run itself.
  auto controller = MakeController(FixtureFolder());
  ASSERT_NE(controller->view(), nullptr);
  // The controller ends the engine, so the engine object must not do so as well; ownership has
  // moved away from it.
  EXPECT_EQ(ValueAt<bool>(controller->engine(), 24), false);
  EXPECT_EQ(ValueAt<bool>(controller->engine(), 25), false);
  EXPECT_EQ(ValueAt<void*>(controller->engine(), 16), controller->engine()->messenger());
}

// The platform's layout: after the table of virtual functions, the C controller, the shared
// engine and the view. A host built on one wrapper reads a controller that a plug-in built on
// the other made.
static_assert(sizeof(void*) != 8 || sizeof(flutter::FlutterViewController) == 40,
              "a view controller is 40 bytes on x64, as the platform's");
// With a virtual destructor, deletion goes through the object's own table and so reaches the
// destructor it was made with, also when other code deletes it.
static_assert(std::has_virtual_destructor_v<flutter::FlutterViewController>);

TEST(WrapperClasses, ViewControllerIsLaidOutAsThePlatformsIs) {
  auto controller = MakeController(FixtureFolder());
  ASSERT_NE(controller->view(), nullptr);
  const auto* bytes = reinterpret_cast<const unsigned char*>(controller.get());
  // Reads one pointer-sized word at a byte offset of the controller; each check below compares
  // such a word with a public method's answer.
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
  // A control block must be present because the pointer shares ownership of the engine; its
  // address has no public counterpart to compare with.
  EXPECT_NE(word_at(24), nullptr);
  // 3: std::unique_ptr<FlutterView>.
  EXPECT_EQ(word_at(32), controller->view());
}

// The wrapper's form returns an empty optional for a message it does not handle, while the engine
// still counts it.
TEST(WrapperClasses, ExternalWindowMessageIsNotHandled) {
  auto controller = MakeController(FixtureFolder());
  EXPECT_FALSE(controller->engine()->ProcessExternalWindowMessage(GetDesktopWindow(), WM_SIZE, 0, 0));
  EXPECT_EQ(Counters(EngineIdOf(*controller)).external_window_messages, 1u);
}

// A plug-in object that tells when it ends.
class EndingPlugin : public flutter::Plugin {
 public:
  // The flag is borrowed and written in the destructor, so it has to outlive the plug-in.
  explicit EndingPlugin(bool* ended) : ended_(ended) {}
  ~EndingPlugin() override { *ended_ = true; }

 private:
  bool* ended_;
};

// The manager keeps one wrapper object for each C registrar. That object owns its plug-ins, and
// the end of the engine ends both.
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
  // Ownership passes to the registrar, so from here on only the registrar's end can set the flag.
  registrar->AddPlugin(std::make_unique<EndingPlugin>(&ended));
  PumpForQuietPeriod(50);
  EXPECT_FALSE(ended);
  // Ends the engine and with it the registrar object. The registrar and ref pointers must not be
  // used after this.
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
  // An id one higher than this engine's view belongs to no view of the engine, so the lookup gives
  // null.
  EXPECT_EQ(registrar->GetViewById(controller->view_id() + 1), nullptr);
}

// The engine runs without a view controller, so there is no implicit view, and the lookup by id 0
// must not find one either.
TEST(WrapperClasses, RegistrarOfAnEngineWithoutAViewHasNoView) {
  flutter::FlutterEngine engine{flutter::DartProject(FixtureFolder())};
  ASSERT_TRUE(engine.Run());
  auto* registrar = flutter::PluginRegistrarManager::GetInstance()->GetRegistrar<flutter::PluginRegistrarWindows>(
      engine.GetRegistrarForPlugin("WindowManagerPlugin"));
  EXPECT_EQ(registrar->GetView(), nullptr);
  EXPECT_EQ(registrar->GetViewById(0), nullptr);
}

// The platform's layout after the registrar's base: the implicit view, the next delegate id
// (from 1), the delegates by id.
static_assert(sizeof(flutter::PluginRegistrarWindows) ==
                  sizeof(flutter::PluginRegistrar) + 2 * sizeof(void*) +
                      sizeof(std::map<int, flutter::WindowProcDelegate>),
              "laid out as the platform's");

// Reads the three members behind the base class: the view pointer at base, the next id at base + 8
// and the map at base + 16. The id is an int but takes up a full 8-byte slot.
TEST(WrapperClasses, WindowsRegistrarIsLaidOutAsThePlatformsIs) {
  auto controller = MakeController(FixtureFolder());
  auto* registrar = flutter::PluginRegistrarManager::GetInstance()->GetRegistrar<flutter::PluginRegistrarWindows>(
      controller->engine()->GetRegistrarForPlugin("UrlLauncherWindows"));
  const size_t base = sizeof(flutter::PluginRegistrar);
  ASSERT_NE(registrar->GetView(), nullptr);
  EXPECT_EQ(ValueAt<void*>(registrar, base), registrar->GetView());
  EXPECT_EQ(ValueAt<int>(registrar, base + 8), 1);
  const auto* delegates = reinterpret_cast<const std::map<int, flutter::WindowProcDelegate>*>(
      reinterpret_cast<const unsigned char*>(registrar) + base + 16);
  EXPECT_TRUE(delegates->empty());
  auto none = [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return std::nullopt; };
  // The same function registered twice gets two ids, so ids tell registrations apart and not
  // functions.
  EXPECT_EQ(registrar->RegisterTopLevelWindowProcDelegate(none), 1);
  EXPECT_EQ(registrar->RegisterTopLevelWindowProcDelegate(none), 2);
  // Ids 1 and 2 are given out, so the stored next id is 3.
  EXPECT_EQ(ValueAt<int>(registrar, base + 8), 3);
  ASSERT_EQ(delegates->size(), 2u);
  EXPECT_EQ(delegates->begin()->first, 1);
  registrar->UnregisterTopLevelWindowProcDelegate(1);
  EXPECT_EQ(delegates->size(), 1u);
  // Takes out the remaining delegate so that the map is empty again when the test ends.
  registrar->UnregisterTopLevelWindowProcDelegate(2);
}

// The optional decides the path: a delegate that returns no value passes the message on, one that
// returns a value ends the round.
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
  // No window of the test's own is needed, because the messages are handed to the controller
  // directly and the handle is only passed along.
  HWND window = GetDesktopWindow();
  EXPECT_EQ(controller->HandleTopLevelWindowProc(window, WM_APP, 0, 0), std::nullopt);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  calls.clear();
  // The first delegate answers 7 for WM_APP + 1, so the second is not called.
  EXPECT_EQ(controller->HandleTopLevelWindowProc(window, WM_APP + 1, 0, 0), std::optional<LRESULT>(7));
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
  registrar->UnregisterTopLevelWindowProcDelegate(first);
  calls.clear();
  // The same message as before, now without the first delegate: it reaches the second one, which
  // has no answer.
  EXPECT_EQ(controller->HandleTopLevelWindowProc(window, WM_APP + 1, 0, 0), std::nullopt);
  EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
}

// Takes one texture object through two registrations, ended once with a completion callback and
// once without.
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
  // Waits for at least one completion, not exactly one, so that a surplus call shows up in the
  // comparison after the extra pumping.
  ASSERT_TRUE(PumpUntil([&] { return completions > 0; }));
  PumpForQuietPeriod(50);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(textures->MarkTextureFrameAvailable(id));
  StandinEngineCounters counters = Counters(EngineIdOf(*controller));
  EXPECT_EQ(counters.textures_registered, 1u);
  // The mark after the unregistration was refused and is not counted, which leaves the one made
  // while the texture was registered.
  EXPECT_EQ(counters.texture_frames_marked, 1u);

  // The older form, without a callback: ends the texture all the same.
  const int64_t second = textures->RegisterTexture(&texture);
  ASSERT_GE(second, 0);
  // The same texture object gets a new id when it is registered again; the old one is not reused.
  EXPECT_NE(second, id);
  EXPECT_TRUE(textures->UnregisterTexture(second));
  // This form reports no completion, so the counter is watched: one unregistration from each form
  // makes 2.
  ASSERT_TRUE(PumpUntil([&] { return Counters(EngineIdOf(*controller)).textures_unregistered == 2; }));
  EXPECT_FALSE(textures->MarkTextureFrameAvailable(second));
}

// Needs no engine: the texture object is asked directly and must pass the size on to its callback
// and return the very pointer it gets.
TEST(WrapperClasses, GpuSurfaceTextureHandsOutTheDescriptorItIsAskedFor) {
  FlutterDesktopGpuSurfaceDescriptor descriptor = {};
  std::vector<size_t> asked;
  flutter::GpuSurfaceTexture texture(kFlutterDesktopGpuSurfaceTypeDxgiSharedHandle,
                                     [&](size_t width, size_t height) {
                                       asked = {width, height};
                                       return &descriptor;
                                     });
  EXPECT_EQ(texture.ObtainDescriptor(3, 4), &descriptor);
  EXPECT_EQ(asked, (std::vector<size_t>{3, 4}));
  EXPECT_EQ(texture.surface_type(), kFlutterDesktopGpuSurfaceTypeDxgiSharedHandle);
}

}  // namespace
}  // namespace engine_test
