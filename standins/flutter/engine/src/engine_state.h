#pragma once
// Inner state of the stand-in engine library: what stands behind each handle of the C
// interface. Engines, messengers, registrars and views belong to the platform thread; what
// other threads may read lives in EngineShared, under the registry's lock. The functions
// over this state are declared each in the header of its own file.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "channel_buffers.h"
#include "flutter_texture_registrar.h"
#include "flutter_windows.h"
#include "slim_lock.h"
#include "standin_app.h"
#include "standin_dart.h"
#include "switches.h"
#include "win32/owners.h"

namespace standin {

// What an engine was given at creation (FlutterDesktopEngineProperties).
struct EngineProject {
  std::wstring assets_path;
  std::wstring icu_data_path;
  std::wstring aot_library_path;
  std::string entrypoint;
  std::vector<std::string> arguments;
};

// What other threads may see of an engine.
struct EngineShared {
  StandinEngineId id = 0;
  FlutterDesktopEngineRef engine = nullptr;
  bool is_main = false;
  EngineProject project;  // set before the engine is registered; read-only afterwards
  std::atomic<bool> running{false};
  std::atomic<bool> has_application{false};
  std::atomic<HWND> view{nullptr};
  SlimMutex text_lock;
  std::string status_text;
  ChannelBuffers channel_buffers;  // as the native side set them up

  // One more of what a counter counts; any thread.
  void Count(uint64_t StandinEngineCounters::*counter) {
    std::lock_guard<SlimMutex> hold(counters_lock_);
    ++(counters_.*counter);
  }
  // A message of a window that is not one of the engine's views, offered to the engine.
  void CountExternalWindowMessage(UINT message) {
    std::lock_guard<SlimMutex> hold(counters_lock_);
    ++counters_.external_window_messages;
    counters_.last_external_window_message = message;
  }
  // Every counter at one moment; any thread.
  StandinEngineCounters Counters() {
    std::lock_guard<SlimMutex> hold(counters_lock_);
    return counters_;
  }

 private:
  SlimMutex counters_lock_;
  StandinEngineCounters counters_{};  // the counters' one list is the public struct's
};

struct AppHandler {
  StandinDartMessageHandler handler;
  void* user_data;
};

}  // namespace standin

// Reference-counted: the engine holds one reference, and whoever wants to answer after the
// engine may have ended holds another (FlutterDesktopMessengerAddRef).
struct FlutterDesktopMessenger {
  std::atomic<int> references{1};
  standin::RecursiveLock lock;  // FlutterDesktopMessengerLock
  std::atomic<FlutterDesktopEngine*> engine{nullptr};  // null once the engine has ended, under lock
  struct Callback {
    FlutterDesktopMessageCallback callback;
    void* user_data;
  };
  std::map<std::string, Callback> callbacks;
};

struct FlutterDesktopTextureRegistrar {
  FlutterDesktopEngine* engine = nullptr;
  standin::SlimMutex lock;  // plug-ins may mark frames from threads of their own
  std::map<int64_t, FlutterDesktopTextureType> textures;
};

struct FlutterDesktopPluginRegistrar {
  FlutterDesktopEngine* engine = nullptr;
  std::string plugin_name;
  FlutterDesktopOnPluginRegistrarDestroyed on_destroyed = nullptr;
};

struct FlutterDesktopView {
  FlutterDesktopEngine* engine = nullptr;
  HWND hwnd = nullptr;
  FlutterDesktopViewId id = 0;
};

struct FlutterDesktopViewController {
  FlutterDesktopEngine* engine = nullptr;  // owned
  std::unique_ptr<FlutterDesktopView> view;
  std::vector<standin::ClaimedMessage> claims;
};

// A native handler's promise to answer one application message.
struct _FlutterPlatformMessageResponseHandle {
  StandinEngineId engine_id;
  StandinDartReplyFn reply;
  void* user_data;
};

// The application's promise to answer one native message.
struct StandinDartPendingReply {
  StandinEngineId engine_id;
  FlutterDesktopBinaryReply reply;
  void* user_data;
};

namespace standin {

struct WindowProcDelegate {
  FlutterDesktopWindowProcCallback callback;
  void* user_data;
};

struct FrameCallback {
  VoidCallback callback;
  void* user_data;
};

}  // namespace standin

struct FlutterDesktopEngine {
  std::shared_ptr<standin::EngineShared> shared;  // with the project it was given
  std::string entrypoint;                         // the one it runs
  std::vector<const char*> argv;                  // into shared->project.arguments

  FlutterDesktopMessenger* messenger = nullptr;  // one reference, released at the end
  FlutterDesktopTextureRegistrar texture_registrar;
  std::vector<standin::WindowProcDelegate> window_proc_delegates;  // registration order
  std::vector<standin::FrameCallback> next_frame_callbacks;
  bool frame_scheduled = false;
  std::map<std::string, std::unique_ptr<FlutterDesktopPluginRegistrar>> registrars;
  FlutterDesktopView* view = nullptr;  // owned by the view controller, if any

  win32::OwnedLibrary app_module;  // freed with the engine, after the application stopped
  StandinAppStopFn app_stop = nullptr;
  void* app = nullptr;
  bool app_started = false;
  StandinAppLaunch launch = {};
  std::map<std::string, standin::AppHandler> app_handlers;
};
