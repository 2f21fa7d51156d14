#pragma once
// Inner state of the stand-in engine library. Engines, messengers, registrars and views
// belong to the platform thread; what other threads may read lives in EngineShared, under
// the registry's lock.

#include <windows.h>

#include <atomic>
#include <iterator>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "flutter_texture_registrar.h"
#include "flutter_windows.h"
#include "slim_lock.h"
#include "standin_app.h"
#include "standin_dart.h"
#include "win32/owners.h"

namespace standin {

// Removes the entries for which drop(entry) holds, from any container.
template <typename Container, typename Drop>
void EraseIf(Container& container, Drop drop) {
  for (auto it = container.begin(); it != container.end();) {
    it = drop(*it) ? container.erase(it) : std::next(it);
  }
}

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

struct ClaimedMessage {
  UINT message;
  LRESULT result;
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

namespace standin {

// ---- registry (engine_registry.cc) ----
// Also decides is_main.
StandinEngineId RegisterEngine(FlutterDesktopEngine* engine, EngineProject project);
void UnregisterEngine(FlutterDesktopEngine* engine);
bool IsLiveEngine(FlutterDesktopEngine* engine);
// For the public functions: true for a live engine. An engine that has ended is counted
// (StandinCountEndedEngineCalls) and named on stderr with the function.
bool CheckEngine(FlutterDesktopEngine* engine, const char* function);
// Counts (StandinCountEndedEngineCalls) and names a call that reached an engine that has ended.
void CountEndedEngineCall(const char* function);
bool IsLiveMessenger(FlutterDesktopMessenger* messenger);
bool IsLiveTextureRegistrar(FlutterDesktopTextureRegistrar* registrar);
FlutterDesktopEngine* FindEngine(StandinEngineId id);  // platform thread
std::shared_ptr<EngineShared> FindShared(StandinEngineId id);
std::shared_ptr<EngineShared> FindShared(FlutterDesktopEngine* engine);
void NoteRegistrar(FlutterDesktopPluginRegistrar* registrar, StandinEngineId id);
void ForgetRegistrar(FlutterDesktopPluginRegistrar* registrar);
bool DescribeRegistrar(FlutterDesktopPluginRegistrar* registrar, StandinEngineId* id,
                       std::string* name);

// Pending answers (platform thread; messaging.cc).
void ForgetPendingOf(StandinEngineId id);

// ---- engines (engine.cc) ----
bool RunEngine(FlutterDesktopEngine* engine, const char* entry_point);
// Renders a frame soon, from the platform thread's loop (once however often it is asked
// before then), and then runs the next-frame callbacks.
void ScheduleFrame(FlutterDesktopEngine* engine);
void StopApplication(FlutterDesktopEngine* engine);
void DestroyEngine(FlutterDesktopEngine* engine);

// ---- platform thread (platform_thread.cc) ----
void EnsurePlatformThread();  // the first call's thread becomes the platform thread
bool HasPlatformThread();
bool OnPlatformThread();
bool PostTask(void (*task)(void*), void* context);
// PostTask for a context that the task takes over (as a std::unique_ptr of its own): kept
// here until the post succeeds, and freed here when it fails.
template <typename Context>
bool PostTaskOwning(void (*task)(void*), std::unique_ptr<Context> context) {
  if (!PostTask(task, context.get())) return false;
  context.release();
  return true;
}
// Runs task on the platform thread as a sent message (so also while the platform thread is in
// StandinWaitPumpingPlatformCalls); false when it did not run within the time. The task may
// still run after a time-out, so context must be the task's own.
bool SendTask(void (*task)(void*), void* context, DWORD timeout_ms);
void RunPostedTasks();  // runs what is queued for the platform thread now

// ---- switches (switches.cc) ----
bool SwitchOn(const wchar_t* name);
std::vector<ClaimedMessage> ReadClaimedMessages();

// Messengers (messaging.cc).
FlutterDesktopMessenger* NewMessenger(FlutterDesktopEngine* engine);
// The engine has ended: the messenger is no longer available; drops the engine's reference.
void EndMessenger(FlutterDesktopMessenger* messenger);

// ---- view (view.cc) ----
HWND CreateViewWindow(FlutterDesktopView* view, int width, int height);
void InvalidateView(HWND view);

}  // namespace standin
