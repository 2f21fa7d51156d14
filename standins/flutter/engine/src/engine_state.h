#pragma once
// Inner state of the stand-in engine library. Engines, messengers, registrars and views
// belong to the platform thread; what other threads may read lives in EngineShared, under
// the registry's lock.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "flutter_windows.h"
#include "standin_app.h"
#include "standin_dart.h"

namespace standin {

// What other threads may see of an engine.
struct EngineShared {
  StandinEngineId id = 0;
  FlutterDesktopEngineRef engine = nullptr;
  bool is_main = false;
  std::atomic<bool> running{false};
  std::atomic<bool> has_application{false};
  std::atomic<HWND> view{nullptr};
  std::mutex text_lock;
  std::string status_text;
  // Set once at creation, before the engine is registered; read-only afterwards.
  std::wstring assets_path;
  std::wstring icu_data_path;
  std::wstring aot_library_path;
  std::string entrypoint;
  std::vector<std::string> arguments;
  std::atomic<uint64_t> font_reloads{0};
  std::atomic<uint64_t> redraws{0};
  std::atomic<uint64_t> top_level_offered{0};
  std::atomic<uint64_t> top_level_claimed{0};
  std::atomic<uint64_t> messages_to_native{0};
  std::atomic<uint64_t> messages_to_app{0};
};

struct ClaimedMessage {
  UINT message;
  LRESULT result;
};

struct ModuleFree {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using ModuleHandle = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFree>;

struct AppHandler {
  StandinDartMessageHandler handler;
  void* user_data;
};

}  // namespace standin

struct FlutterDesktopMessenger {
  FlutterDesktopEngine* engine = nullptr;
  struct Callback {
    FlutterDesktopMessageCallback callback;
    void* user_data;
  };
  std::map<std::string, Callback> callbacks;
};

struct FlutterDesktopPluginRegistrar {
  FlutterDesktopEngine* engine = nullptr;
  std::string plugin_name;
  FlutterDesktopOnPluginRegistrarDestroyed on_destroyed = nullptr;
};

struct FlutterDesktopView {
  FlutterDesktopEngine* engine = nullptr;
  HWND hwnd = nullptr;
};

struct FlutterDesktopViewControllerState {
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

struct FlutterDesktopEngine {
  std::shared_ptr<standin::EngineShared> shared;
  std::wstring assets_path;
  std::wstring icu_data_path;
  std::wstring aot_library_path;
  std::string entrypoint;
  std::vector<std::string> arguments;
  std::vector<const char*> argv;

  FlutterDesktopMessenger messenger;
  std::map<std::string, std::unique_ptr<FlutterDesktopPluginRegistrar>> registrars;
  FlutterDesktopView* view = nullptr;  // owned by the view controller, if any

  standin::ModuleHandle app_module;  // freed with the engine, after the application stopped
  StandinAppStopFn app_stop = nullptr;
  void* app = nullptr;
  bool app_started = false;
  StandinAppLaunch launch = {};
  std::map<std::string, standin::AppHandler> app_handlers;
};

namespace standin {

// ---- registry (engine_registry.cc) ----
// Also decides is_main, and copies the project into the shared part.
StandinEngineId RegisterEngine(FlutterDesktopEngine* engine);
void UnregisterEngine(FlutterDesktopEngine* engine);
bool IsLiveEngine(FlutterDesktopEngine* engine);
// For the public functions: true for a live engine. An engine that has ended is counted
// (StandinCountEndedEngineCalls) and named on stderr with the function.
bool CheckEngine(FlutterDesktopEngine* engine, const char* function);
bool IsLiveMessenger(FlutterDesktopMessenger* messenger);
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
void StopApplication(FlutterDesktopEngine* engine);
void DestroyEngine(FlutterDesktopEngine* engine);

// ---- platform thread (platform_thread.cc) ----
void EnsurePlatformThread();  // the first call's thread becomes the platform thread
bool HasPlatformThread();
bool OnPlatformThread();
bool PostTask(void (*task)(void*), void* context);
// Runs task on the platform thread as a sent message (so also while the platform thread is in
// StandinWaitPumpingPlatformCalls); false when it did not run within the time. The task may
// still run after a time-out, so context must be the task's own.
bool SendTask(void (*task)(void*), void* context, DWORD timeout_ms);
void RunPostedTasks();  // runs what is queued for the platform thread now

// ---- switches (switches.cc) ----
bool SwitchOn(const wchar_t* name);
std::vector<ClaimedMessage> ReadClaimedMessages();

// ---- view (view.cc) ----
HWND CreateViewWindow(FlutterDesktopView* view, int width, int height);
void InvalidateView(HWND view);

std::wstring Utf8ToWide(const std::string& text);

}  // namespace standin
