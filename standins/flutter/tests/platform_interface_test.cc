// The rest of the platform's C interface beside views and messages: view ids, the next-frame
// callback, messages of other windows, the graphics adapter, the texture registrar and the
// top-level window procedure delegates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_support.h"

namespace engine_test {
namespace {

// Goes from the wrapper's controller to the C engine handle by way of the engine's id, because the
// tests here call the C interface directly while MakeController hands back the wrapper object.
FlutterDesktopEngineRef EngineOf(const flutter::FlutterViewController& controller) {
  return StandinEngineFromId(EngineIdOf(controller));
}

// Builds a controller through the C interface alone. No wrapper object owns the result, so the
// caller has to end it with FlutterDesktopViewControllerDestroy. The properties hold bare pointers
// into the path strings, which is why those are named locals that live until the engine has been
// created, not temporaries.
FlutterDesktopViewControllerRef CreateCoreController(const std::wstring& folder) {
  FlutterDesktopEngineProperties properties = {};
  const std::wstring assets = folder + L"\\flutter_assets";
  const std::wstring icu = folder + L"\\icudtl.dat";
  const std::wstring aot = folder + L"\\app.so";
  properties.assets_path = assets.c_str();
  properties.icu_data_path = icu.c_str();
  properties.aot_library_path = aot.c_str();
  return FlutterDesktopViewControllerCreate(320, 240, FlutterDesktopEngineCreate(&properties));
}

// Keeps three engines alive at once, since distinct ids can only be compared while their views
// exist together. The first view created gets id 0; the later two must be positive and differ from
// each other.
TEST(ViewIds, TheMainViewIsZeroAndEveryOtherViewHasItsOwn) {
  FlutterDesktopViewControllerRef main = CreateCoreController(FixtureFolder());
  FlutterDesktopViewControllerRef second = CreateCoreController(FixtureFolder());
  FlutterDesktopViewControllerRef third = CreateCoreController(FixtureFolder());
  ASSERT_TRUE(main && second && third);
  EXPECT_EQ(FlutterDesktopViewControllerGetViewId(main), 0);
  const FlutterDesktopViewId second_id = FlutterDesktopViewControllerGetViewId(second);
  const FlutterDesktopViewId third_id = FlutterDesktopViewControllerGetViewId(third);
  EXPECT_GT(second_id, 0);
  EXPECT_GT(third_id, 0);
  EXPECT_NE(second_id, third_id);

  // A registrar finds its own engine's view by that id, and no other.
  FlutterDesktopPluginRegistrarRef registrar = FlutterDesktopEngineGetPluginRegistrar(
      FlutterDesktopViewControllerGetEngine(second), "DesktopDropPlugin");
  ASSERT_NE(registrar, nullptr);
  EXPECT_EQ(FlutterDesktopPluginRegistrarGetViewById(registrar, second_id),
            FlutterDesktopViewControllerGetView(second));
  // Both ids belong to live views, but of other engines: third_id to the third and 0 to the main
  // one. Null for both shows that the lookup stays within the registrar's own engine.
  EXPECT_EQ(FlutterDesktopPluginRegistrarGetViewById(registrar, third_id), nullptr);
  EXPECT_EQ(FlutterDesktopPluginRegistrarGetViewById(registrar, 0), nullptr);
  EXPECT_EQ(FlutterDesktopViewGetGraphicsAdapter(FlutterDesktopViewControllerGetView(second)),
            nullptr);
  // These are raw handles, so they are ended by hand, the last one created first.
  for (auto* controller : {third, second, main}) FlutterDesktopViewControllerDestroy(controller);
}

// The user data of OnFrame. Each call adds one entry to both vectors, so their size is the number
// of calls.
struct FrameSeen {
  // Must be set before the callback can run, because OnFrame reads this engine's counters.
  StandinEngineId engine = 0;
  std::vector<uint64_t> frames;  // the engine's frame count at each call
  std::vector<DWORD> threads;
};

// Reads the frame counter inside the callback, so the entry also tells whether the frame was
// counted before the call. With one frame counted so far, a call for the next one records 2.
void OnFrame(void* user_data) {
  auto* seen = static_cast<FrameSeen*>(user_data);
  seen->frames.push_back(Counters(seen->engine).frames);
  seen->threads.push_back(GetCurrentThreadId());
}

// Checks the callback from three sides: silence while no frame comes, one call for the next frame,
// and silence again for the frame after it.
TEST(NextFrameCallback, RunsOnceOnThePlatformThreadAfterTheNextFrame) {
  auto controller = MakeController(FixtureFolder());
  FrameSeen seen{EngineIdOf(*controller), {}, {}};
  // The first frame has to be over before the callback is set, or that frame would use the
  // callback up and ForceRedraw below would have nothing to trigger.
  ASSERT_TRUE(PumpUntil([&] { return Counters(seen.engine).frames >= 1; }));  // the first frame
  const uint64_t before = Counters(seen.engine).frames;
  FlutterDesktopEngineSetNextFrameCallback(EngineOf(*controller), OnFrame, &seen);
  PumpForQuietPeriod(100);
  EXPECT_TRUE(seen.frames.empty()) << "called with no frame";
  controller->ForceRedraw();
  ASSERT_TRUE(PumpUntil([&] { return !seen.frames.empty(); }));
  // Comparing whole vectors checks the number of calls and the value together. If before is 1, the
  // only accepted content is {2}.
  EXPECT_EQ(seen.frames, (std::vector<uint64_t>{before + 1}));
  EXPECT_EQ(seen.threads, (std::vector<DWORD>{GetCurrentThreadId()}));
  controller->ForceRedraw();
  // Waits until a second frame has certainly been counted. Without this the size check below could
  // pass merely because no later frame had come yet.
  ASSERT_TRUE(PumpUntil([&] { return Counters(seen.engine).frames == before + 2; }));
  PumpForQuietPeriod(50);
  EXPECT_EQ(seen.frames.size(), 1u) << "called again on a later frame";
}

// Sets the callback before any message is pumped, so the view's very first frame is the one that
// calls it, with the counter at 1.
TEST(NextFrameCallback, TheFirstFrameOfANewViewCounts) {
  auto controller = MakeController(FixtureFolder());
  FrameSeen seen{EngineIdOf(*controller), {}, {}};
  FlutterDesktopEngineSetNextFrameCallback(EngineOf(*controller), OnFrame, &seen);
  ASSERT_TRUE(PumpUntil([&] { return !seen.frames.empty(); }));
  EXPECT_EQ(seen.frames, (std::vector<uint64_t>{1}));
}

// The engine notes messages of windows that are not its own but leaves them to the caller: it
// returns false and does not write a result.
TEST(ExternalWindowMessages, RecordedAndNotHandled) {
  auto controller = MakeController(FixtureFolder());
  const StandinEngineId id = EngineIdOf(*controller);
  for (UINT message : {UINT{WM_ACTIVATE}, UINT{WM_CLOSE}}) {
    // An arbitrary start value. Finding it unchanged after the call shows that the result was not
    // written.
    LRESULT result = 1234;
    EXPECT_FALSE(FlutterDesktopEngineProcessExternalWindowMessage(
        EngineOf(*controller), GetDesktopWindow(), message, 1, 2, &result));
    EXPECT_EQ(result, 1234);
    EXPECT_EQ(Counters(id).last_external_window_message, message);
  }
  // Both loop passes used the same engine, so the total is 2, while the last-message counter was
  // replaced on each pass.
  EXPECT_EQ(Counters(id).external_window_messages, 2u);
}

// These callbacks supply no image. The tests need them only because a texture without a callback
// is refused, as WhatIsNoTextureGetsNoId shows.
const FlutterDesktopPixelBuffer* NoPixels(size_t, size_t, void*) { return nullptr; }
const FlutterDesktopGpuSurfaceDescriptor* NoSurface(size_t, size_t, void*) { return nullptr; }

// A complete pixel buffer description that registers successfully. Other tests spoil one field of
// it to get an invalid one.
FlutterDesktopTextureInfo PixelTexture() {
  FlutterDesktopTextureInfo info = {};
  info.type = kFlutterDesktopPixelBufferTexture;
  info.pixel_buffer_config.callback = NoPixels;
  return info;
}

FlutterDesktopTextureInfo SurfaceTexture() {
  FlutterDesktopTextureInfo info = {};
  info.type = kFlutterDesktopGpuSurfaceTexture;
  // The size is that of the nested surface configuration, not of the whole texture info.
  info.gpu_surface_config.struct_size = sizeof(info.gpu_surface_config);
  info.gpu_surface_config.type = kFlutterDesktopGpuSurfaceTypeDxgiSharedHandle;
  info.gpu_surface_config.callback = NoSurface;
  return info;
}

// Shared by several tags, so the order of completions of different textures can be seen in one
// list.
struct Completions {
  std::vector<int> calls;  // the tag of each completion, in order
  std::vector<DWORD> threads;
};

// The user data of one unregistration. It is passed by address and used only when the completion
// runs, so it must stay alive until the loop has been pumped.
struct CompletionTag {
  Completions* completions;
  int tag;
};

// Appends the tag and the current thread, which lets the test check order, number and thread of
// the completions afterwards.
void OnUnregistered(void* user_data) {
  auto* tag = static_cast<CompletionTag*>(user_data);
  tag->completions->calls.push_back(tag->tag);
  tag->completions->threads.push_back(GetCurrentThreadId());
}

// The engine and any plug-in registrar of it lead to the same texture registrar, while a second
// engine has one of its own.
TEST(TextureRegistrar, OneRegistrarPerEngineReachedFromEngineAndPlugin) {
  auto first = MakeController(FixtureFolder());
  auto second = MakeController(FixtureFolder());
  FlutterDesktopTextureRegistrarRef textures = FlutterDesktopEngineGetTextureRegistrar(EngineOf(*first));
  ASSERT_NE(textures, nullptr);
  EXPECT_EQ(FlutterDesktopRegistrarGetTextureRegistrar(
                first->engine()->GetRegistrarForPlugin("PrintingPlugin")),
            textures);
  EXPECT_NE(FlutterDesktopEngineGetTextureRegistrar(EngineOf(*second)), textures);
}

// Follows two textures of different kinds through registration, frames and unregistration, with an
// id that was never given out beside them to show what is refused and what is counted.
TEST(TextureRegistrar, FreshIdsFramesCountedAndOneCompletionEach) {
  auto controller = MakeController(FixtureFolder());
  const StandinEngineId id = EngineIdOf(*controller);
  FlutterDesktopTextureRegistrarRef textures = FlutterDesktopEngineGetTextureRegistrar(EngineOf(*controller));
  const FlutterDesktopTextureInfo pixels = PixelTexture();
  const FlutterDesktopTextureInfo surface = SurfaceTexture();
  const int64_t a = FlutterDesktopTextureRegistrarRegisterExternalTexture(textures, &pixels);
  const int64_t b = FlutterDesktopTextureRegistrarRegisterExternalTexture(textures, &surface);
  EXPECT_GE(a, 0);
  EXPECT_GE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(Counters(id).textures_registered, 2u);

  EXPECT_TRUE(FlutterDesktopTextureRegistrarMarkExternalTextureFrameAvailable(textures, a));
  EXPECT_TRUE(FlutterDesktopTextureRegistrarMarkExternalTextureFrameAvailable(textures, a));
  EXPECT_TRUE(FlutterDesktopTextureRegistrarMarkExternalTextureFrameAvailable(textures, b));
  // Both ids are at least 0, so a + b + 1 is greater than either and cannot be one of them. Ids 0
  // and 1, for example, give 2.
  EXPECT_FALSE(FlutterDesktopTextureRegistrarMarkExternalTextureFrameAvailable(textures, a + b + 1));
  // Two marks for a and one for b make 3; the refused mark is not counted.
  EXPECT_EQ(Counters(id).texture_frames_marked, 3u);

  Completions completions;
  CompletionTag tag_a{&completions, 1};
  CompletionTag tag_unknown{&completions, 2};
  FlutterDesktopTextureRegistrarUnregisterExternalTexture(textures, a, OnUnregistered, &tag_a);
  // Even an unknown id gets its completion, so a caller that frees its data there is not left
  // waiting.
  FlutterDesktopTextureRegistrarUnregisterExternalTexture(textures, a + b + 1, OnUnregistered,
                                                          &tag_unknown);
  EXPECT_TRUE(completions.calls.empty()) << "completion runs later, not inside the call";
  ASSERT_TRUE(PumpUntil([&] { return completions.calls.size() == 2; }));
  // Pumps on after the second completion so that a surplus third one would have time to appear
  // before the list is compared.
  PumpForQuietPeriod(50);
  EXPECT_EQ(completions.calls, (std::vector<int>{1, 2}));
  // The parentheses matter: this builds two copies of the thread id, while braces would make a
  // list of the number 2 and the id.
  EXPECT_EQ(completions.threads, (std::vector<DWORD>(2, GetCurrentThreadId())));
  // Only a was a real texture. The unknown id got a completion but does not count as an
  // unregistration.
  EXPECT_EQ(Counters(id).textures_unregistered, 1u);
  EXPECT_FALSE(FlutterDesktopTextureRegistrarMarkExternalTextureFrameAvailable(textures, a));
  EXPECT_TRUE(FlutterDesktopTextureRegistrarMarkExternalTextureFrameAvailable(textures, b));

  // A fresh id even after an unregistration.
  const int64_t c = FlutterDesktopTextureRegistrarRegisterExternalTexture(textures, &pixels);
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
}

// Three descriptions that must be refused: none at all, one without a callback and one of an
// unknown type. Each gives -1 and leaves the registration counter at 0.
TEST(TextureRegistrar, WhatIsNoTextureGetsNoId) {
  auto controller = MakeController(FixtureFolder());
  FlutterDesktopTextureRegistrarRef textures = FlutterDesktopEngineGetTextureRegistrar(EngineOf(*controller));
  FlutterDesktopTextureInfo no_callback = PixelTexture();
  no_callback.pixel_buffer_config.callback = nullptr;
  // Starts from a valid description, so the type is the only possible reason for the refusal.
  FlutterDesktopTextureInfo unknown_type = PixelTexture();
  unknown_type.type = static_cast<FlutterDesktopTextureType>(7);
  const FlutterDesktopTextureInfo* const no_textures[] = {nullptr, &no_callback, &unknown_type};
  for (const FlutterDesktopTextureInfo* info : no_textures) {
    EXPECT_EQ(FlutterDesktopTextureRegistrarRegisterExternalTexture(textures, info), -1);
  }
  EXPECT_EQ(Counters(EngineIdOf(*controller)).textures_registered, 0u);
}

// A top-level window whose procedure offers every message to the view controller first, as
// the host's does, and notes what reaches its own handling.
class HostedView {
 public:
  // Passes this as the creation parameter, which Proc picks up in WM_NCCREATE. controller_ is set
  // before the body runs because messages already arrive during CreateWindowExW. The window has no
  // WS_VISIBLE and so is not shown.
  explicit HostedView(flutter::FlutterViewController* controller) : controller_(controller) {
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = Proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"EngineTestDelegateHost";
    RegisterClassW(&window_class);
    window_ = CreateWindowExW(0, window_class.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                              200, nullptr, nullptr, window_class.hInstance, this);
  }
  // Messages sent during destruction still reach Proc and go on to the controller, so the
  // controller has to outlive this object. The test declares the controller first for that reason.
  ~HostedView() { DestroyWindow(window_); }
  HWND get() const { return window_; }
  std::vector<UINT> host_saw;

 private:
  // Offers a message to the controller and falls back on DefWindowProcW when nobody claims it. The
  // object travels from the creation parameter into the window's user data.
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(
          reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
    }
    // Null for messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO; these go
    // straight to the default procedure.
    auto* self = reinterpret_cast<HostedView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && self->controller_) {
      // A value in the optional means handled, even when that value is 0.
      if (auto handled = self->controller_->HandleTopLevelWindowProc(window, message, wparam, lparam)) {
        return *handled;
      }
      // Leaves out the system's own messages, whose number and timing the test does not control.
      if (message >= WM_APP) self->host_saw.push_back(message);
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  flutter::FlutterViewController* controller_;
  HWND window_ = nullptr;
};

struct DelegateLog {
  std::vector<std::string> calls;  // "<delegate>:<message - WM_APP>"
};

struct Delegate {
  const char* name;
  DelegateLog* log;
  UINT handles;  // the message it handles (answering 40 + its offset), or 0
};

// Logs application messages and claims at most one of them. A delegate named first that handles
// WM_APP + 1 logs "first:1" for it and answers 41; for WM_APP + 2 it logs "first:2", returns false
// and leaves the result alone.
bool RecordingDelegate(HWND, UINT message, WPARAM, LPARAM, void* user_data, LRESULT* result) {
  auto* delegate = static_cast<Delegate*>(user_data);
  if (message < WM_APP) return false;
  delegate->log->calls.push_back(std::string(delegate->name) + ":" +
                                 std::to_string(message - WM_APP));
  if (message != delegate->handles) return false;
  *result = 40 + (message - WM_APP);
  return true;
}

// Two distinct functions, as two plug-ins register two.
bool FirstDelegate(HWND w, UINT m, WPARAM wp, LPARAM lp, void* d, LRESULT* r) {
  return RecordingDelegate(w, m, wp, lp, d, r);
}
bool SecondDelegate(HWND w, UINT m, WPARAM wp, LPARAM lp, void* d, LRESULT* r) {
  return RecordingDelegate(w, m, wp, lp, d, r);
}

// Sends messages through a real window, so the whole path is covered: window procedure,
// controller, delegates in order of registration, then the host.
TEST(WindowProcDelegates, SeeEveryMessageInOrderBeforeTheHostAndOneThatHandlesStopsIt) {
  auto controller = MakeController(FixtureFolder());
  HostedView host(controller.get());
  DelegateLog log;
  Delegate first{"first", &log, WM_APP + 1};
  Delegate second{"second", &log, WM_APP + 2};
  FlutterDesktopPluginRegistrarRef drop = controller->engine()->GetRegistrarForPlugin("DesktopDropPlugin");
  FlutterDesktopPluginRegistrarRef printing = controller->engine()->GetRegistrarForPlugin("PrintingPlugin");
  FlutterDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(drop, FirstDelegate, &first);
  FlutterDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(printing, SecondDelegate, &second);

  struct Case {
    UINT message;
    LRESULT answer;
    std::vector<std::string> delegates;
    bool host_sees;
  };
  // In the second row the first delegate answers 41, so neither the second delegate nor the host
  // sees the message. In the first row nobody claims it, and the answer 0 comes from
  // DefWindowProcW.
  const Case cases[] = {
      {WM_APP + 0, 0, {"first:0", "second:0"}, true},
      {WM_APP + 1, 41, {"first:1"}, false},
      {WM_APP + 2, 42, {"first:2", "second:2"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message - WM_APP);
    log.calls.clear();
    host.host_saw.clear();
    EXPECT_EQ(SendMessageW(host.get(), c.message, 0, 0), c.answer);
    EXPECT_EQ(log.calls, c.delegates);
    EXPECT_EQ(host.host_saw, c.host_sees ? std::vector<UINT>{c.message} : std::vector<UINT>{});
  }

  // Registered again: last in order. Unregistered: sees nothing more.
  FlutterDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(drop, FirstDelegate, &first);
  log.calls.clear();
  SendMessageW(host.get(), WM_APP + 0, 0, 0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"second:0", "first:0"}));
  // The delegate is named by its function, not by its user data, so the two plug-ins need two
  // different functions here.
  FlutterDesktopPluginRegistrarUnregisterTopLevelWindowProcDelegate(printing, SecondDelegate);
  log.calls.clear();
  host.host_saw.clear();
  // The table expected 42 for this message. With the second delegate gone nobody claims it, so it
  // reaches the host and the default answer is 0.
  EXPECT_EQ(SendMessageW(host.get(), WM_APP + 2, 0, 0), 0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"first:2"}));
  EXPECT_EQ(host.host_saw, (std::vector<UINT>{WM_APP + 2}));
  // Five application messages were sent, but only WM_APP + 1 and WM_APP + 2 of the table were
  // claimed by a delegate; the counter takes in just those.
  EXPECT_EQ(Counters(EngineIdOf(*controller)).top_level_delegated, 2u);
}

}  // namespace
}  // namespace engine_test
