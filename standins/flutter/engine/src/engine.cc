// Engines: creation, running (which loads and starts the application), registrars, ending.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "engine.h"

#include "engine_registry.h"
#include "messaging.h"
#include "module_path.h"
#include "platform_thread.h"
#include "standin_switches.h"
#include "switches.h"
#include "view.h"

namespace standin {
namespace {

std::wstring ExeFolder() {
  std::wstring path = ModulePath(nullptr);
  return path.empty() ? path : std::filesystem::path(path).parent_path().wstring();
}

// The application library: a relative path counts from the current folder first, then from
// the executable's folder (where the host's "data" folder sits).
win32::OwnedLibrary LoadApplication(const std::wstring& aot_library_path) {
  if (aot_library_path.empty()) return nullptr;
  std::filesystem::path path(aot_library_path);
  std::vector<std::filesystem::path> candidates;
  if (path.is_absolute()) {
    candidates.push_back(path);
  } else {
    std::error_code error;
    // Made absolute because LOAD_WITH_ALTERED_SEARCH_PATH needs a full path to find dependent DLLs
    // beside the library. With current folder C:\work and executable C:\host\run.exe, data\app.so
    // is tried as C:\work\data\app.so, then as C:\host\data\app.so.
    candidates.push_back(std::filesystem::absolute(path, error));
    std::wstring exe_folder = ExeFolder();
    if (!exe_folder.empty()) candidates.push_back(std::filesystem::path(exe_folder) / path);
  }
  for (const auto& candidate : candidates) {
    std::error_code error;
    // A candidate that is missing, or that exists but will not load, only moves the search on to
    // the next one.
    if (!std::filesystem::is_regular_file(candidate, error)) continue;
    HMODULE module = LoadLibraryExW(candidate.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module) return win32::OwnedLibrary(module);
  }
  return nullptr;
}

// Handed to the application as launch.set_status_text. The engine is looked up by address first,
// so a pointer that matches no live engine is ignored.
void SetStatusOf(FlutterDesktopEngineRef engine, const char* text) {
  std::shared_ptr<EngineShared> shared = FindShared(engine);
  if (shared) StandinSetStatusText(shared->id, text);
}

// Runs from the platform thread's loop after the call that ran the engine has returned.
void StartApplication(void* context) {
  // The task carries the id, not the pointer: the engine may be destroyed before the loop gets
  // here, and as ids are not reused FindEngine then returns null.
  auto id = static_cast<StandinEngineId>(reinterpret_cast<uintptr_t>(context));
  FlutterDesktopEngine* engine = FindEngine(id);
  if (!engine || !engine->app_module || engine->app_started) return;
  // RunEngine made sure that the library has its start function.
  auto start = reinterpret_cast<StandinAppStartFn>(
      reinterpret_cast<void*>(GetProcAddress(engine->app_module.get(), STANDIN_APP_START_NAME)));
  engine->app_stop = reinterpret_cast<StandinAppStopFn>(
      reinterpret_cast<void*>(GetProcAddress(engine->app_module.get(), STANDIN_APP_STOP_NAME)));
  // launch is part of the engine, so the address handed to start stays good until the engine is
  // deleted, as do the entrypoint and argv in it.
  StandinAppLaunch& launch = engine->launch;
  launch.struct_size = sizeof(launch);
  launch.engine = engine;
  launch.messenger = engine->messenger;
  launch.entrypoint = engine->entrypoint.empty() ? nullptr : engine->entrypoint.c_str();
  launch.argc = static_cast<int>(engine->argv.size());
  launch.argv = engine->argv.empty() ? nullptr : engine->argv.data();
  launch.set_status_text = SetStatusOf;
  launch.engine_id = id;
  launch.is_main = engine->shared->is_main ? 1 : 0;
  // Set before start runs, so calls made from inside it already see a started application;
  // engine->app is filled only when start returns.
  engine->app_started = true;
  engine->shared->has_application = true;
  engine->app = start(&launch);
}

}  // namespace

// Does nothing for an application that never started or has already stopped. The flag drops before
// app_stop is called, so a nested call returns at once, and the handlers stay registered until
// app_stop has returned.
void StopApplication(FlutterDesktopEngine* engine) {
  if (!engine->app_started) return;
  engine->app_started = false;
  if (engine->app_stop) engine->app_stop(engine->app);
  engine->app = nullptr;
  engine->app_handlers.clear();
}

// The order matters. The application's stop and the plug-ins' destruction handlers run first,
// while the engine is still registered and has its messenger. UnregisterEngine then makes lookups
// fail, so start and frame tasks still queued find no engine; it has to come before the delete
// because it reads the engine pointers of registrars.
void DestroyEngine(FlutterDesktopEngine* engine) {
  StopApplication(engine);
  for (auto& [name, registrar] : engine->registrars) {
    if (registrar->on_destroyed) registrar->on_destroyed(registrar.get());
    ForgetRegistrar(registrar.get());
  }
  StandinEngineId id = engine->shared->id;
  UnregisterEngine(engine);
  ForgetPendingOf(id);
  EndMessenger(engine->messenger);
  delete engine;  // also frees the application library
}

namespace {

void RenderFrame(void* context) {
  auto id = static_cast<StandinEngineId>(reinterpret_cast<uintptr_t>(context));
  FlutterDesktopEngine* engine = FindEngine(id);
  if (!engine) return;
  // Cleared before the callbacks run, so that one of them can schedule another frame.
  engine->frame_scheduled = false;
  engine->shared->Count(&StandinEngineCounters::frames);
  InvalidateView(engine->shared->view);
  std::vector<FrameCallback> callbacks;
  // Swapping the list out makes each callback run once; one registered from inside a callback
  // waits for the next frame instead of growing the vector being walked.
  callbacks.swap(engine->next_frame_callbacks);
  for (const FrameCallback& next : callbacks) next.callback(next.user_data);
}

}  // namespace

// Three requests before the loop runs post one RenderFrame. If PostTask returns false the flag
// stays off, so the next request tries again.
void ScheduleFrame(FlutterDesktopEngine* engine) {
  if (engine->frame_scheduled) return;
  engine->frame_scheduled =
      PostTask(RenderFrame, reinterpret_cast<void*>(static_cast<uintptr_t>(engine->shared->id)));
}

// Loads the library, checks that it exports the start function, and leaves the start itself to a
// posted StartApplication. Until the checks pass nothing in the engine changes, so a failed run
// can be tried again; an engine already running gives false.
bool RunEngine(FlutterDesktopEngine* engine, const char* entry_point) {
  if (engine->shared->running) return false;
  // As with a real application whose code cannot be loaded, the engine does not run at all.
  win32::OwnedLibrary module = LoadApplication(engine->shared->project.aot_library_path);
  if (!module || !GetProcAddress(module.get(), STANDIN_APP_START_NAME)) {
    std::fprintf(stderr, "flutter_windows: cannot load the application %ls\n",
                 engine->shared->project.aot_library_path.c_str());
    return false;
  }
  if (entry_point && *entry_point) engine->entrypoint = entry_point;
  engine->shared->running = true;
  engine->app_module = std::move(module);
  PostTask(StartApplication, reinterpret_cast<void*>(static_cast<uintptr_t>(engine->shared->id)));
  return true;
}

}  // namespace standin

using namespace standin;

extern "C" {

// Copies what the properties point to, so they need not outlive the call, and returns an engine
// that is registered but not yet running. The caller owns it until it is destroyed or a view
// controller takes it.
FlutterDesktopEngineRef FlutterDesktopEngineCreate(
    const FlutterDesktopEngineProperties* engine_properties) {
  if (!engine_properties || SwitchOn(STANDIN_FAIL_ENGINE_CREATE_VAR)) return nullptr;
  EnsurePlatformThread();
  const FlutterDesktopEngineProperties& properties = *engine_properties;
  EngineProject project;
  if (properties.assets_path) project.assets_path = properties.assets_path;
  if (properties.icu_data_path) project.icu_data_path = properties.icu_data_path;
  if (properties.aot_library_path) project.aot_library_path = properties.aot_library_path;
  if (properties.dart_entrypoint) project.entrypoint = properties.dart_entrypoint;
  // A null entry, or a null array, still gives an empty string for each index, so with argc 3
  // there are three arguments and later ones keep their positions.
  for (int i = 0; i < properties.dart_entrypoint_argc; ++i) {
    const char* argument = properties.dart_entrypoint_argv ? properties.dart_entrypoint_argv[i] : nullptr;
    project.arguments.emplace_back(argument ? argument : "");
  }
  auto engine = std::make_unique<FlutterDesktopEngine>();
  engine->entrypoint = project.entrypoint;
  // Set before RegisterEngine, since from then on other threads can reach the engine through the
  // registry, and IsLiveMessenger reads its messenger.
  engine->messenger = NewMessenger(engine.get());
  engine->texture_registrar.engine = engine.get();
  RegisterEngine(engine.get(), std::move(project));
  // argv holds bare pointers into shared->project, which RegisterEngine has just filled; that
  // argument list must not change while the engine lives.
  for (const std::string& argument : engine->shared->project.arguments) {
    engine->argv.push_back(argument.c_str());
  }
  return engine.release();
}

bool FlutterDesktopEngineDestroy(FlutterDesktopEngineRef engine) {
  if (!CheckEngine(engine, __func__)) return false;
  DestroyEngine(engine);
  return true;
}

bool FlutterDesktopEngineRun(FlutterDesktopEngineRef engine, const char* entry_point) {
  return CheckEngine(engine, __func__) && RunEngine(engine, entry_point);
}

uint64_t FlutterDesktopEngineProcessMessages(FlutterDesktopEngineRef engine) {
  (void)engine;
  RunPostedTasks();
  return 0;
}

void FlutterDesktopEngineReloadSystemFonts(FlutterDesktopEngineRef engine) {
  if (CheckEngine(engine, __func__)) {
    engine->shared->Count(&StandinEngineCounters::font_reloads);
  }
}

FlutterDesktopPluginRegistrarRef FlutterDesktopEngineGetPluginRegistrar(
    FlutterDesktopEngineRef engine, const char* plugin_name) {
  if (!CheckEngine(engine, __func__) || !plugin_name || !engine->shared->running ||
      SwitchOn(STANDIN_ENGINE_NOT_RUNNING_VAR)) {
    return nullptr;
  }
  // The same name gives the same registrar, which the engine owns. A new name first gets an empty
  // slot, which the next lines fill.
  auto& registrar = engine->registrars[plugin_name];
  if (!registrar) {
    registrar = std::make_unique<FlutterDesktopPluginRegistrar>();
    registrar->engine = engine;
    registrar->plugin_name = plugin_name;
    NoteRegistrar(registrar.get(), engine->shared->id);
  }
  return registrar.get();
}

FlutterDesktopMessengerRef FlutterDesktopEngineGetMessenger(FlutterDesktopEngineRef engine) {
  return CheckEngine(engine, __func__) ? engine->messenger : nullptr;
}

FlutterDesktopTextureRegistrarRef FlutterDesktopEngineGetTextureRegistrar(
    FlutterDesktopEngineRef engine) {
  return CheckEngine(engine, __func__) ? &engine->texture_registrar : nullptr;
}

// Only queues the callback; RenderFrame runs the queue in order of registration, once something
// has called ScheduleFrame.
void FlutterDesktopEngineSetNextFrameCallback(FlutterDesktopEngineRef engine, VoidCallback callback,
                                              void* user_data) {
  if (!CheckEngine(engine, __func__) || !callback) return;
  engine->next_frame_callbacks.push_back({callback, user_data});
}

bool FlutterDesktopEngineProcessExternalWindowMessage(FlutterDesktopEngineRef engine, HWND hwnd,
                                                      UINT message, WPARAM wparam, LPARAM lparam,
                                                      LRESULT* result) {
  (void)hwnd;
  (void)wparam;
  (void)lparam;
  (void)result;
  if (!CheckEngine(engine, __func__)) return false;
  engine->shared->CountExternalWindowMessage(message);
  return false;
}

FlutterDesktopMessengerRef FlutterDesktopPluginRegistrarGetMessenger(
    FlutterDesktopPluginRegistrarRef registrar) {
  return registrar ? registrar->engine->messenger : nullptr;
}

FlutterDesktopTextureRegistrarRef FlutterDesktopRegistrarGetTextureRegistrar(
    FlutterDesktopPluginRegistrarRef registrar) {
  return registrar ? &registrar->engine->texture_registrar : nullptr;
}

void FlutterDesktopPluginRegistrarSetDestructionHandler(
    FlutterDesktopPluginRegistrarRef registrar, FlutterDesktopOnPluginRegistrarDestroyed callback) {
  if (registrar) registrar->on_destroyed = callback;
}

FlutterDesktopViewRef FlutterDesktopPluginRegistrarGetView(FlutterDesktopPluginRegistrarRef registrar) {
  return registrar ? registrar->engine->view : nullptr;
}

FlutterDesktopViewRef FlutterDesktopPluginRegistrarGetViewById(
    FlutterDesktopPluginRegistrarRef registrar, FlutterDesktopViewId view_id) {
  if (!registrar) return nullptr;
  FlutterDesktopView* view = registrar->engine->view;
  // The engine holds one view pointer, so the id is compared with that view alone.
  return view && view->id == view_id ? view : nullptr;
}

void FlutterDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(
    FlutterDesktopPluginRegistrarRef registrar, FlutterDesktopWindowProcCallback delegate,
    void* user_data) {
  if (!registrar || !delegate) return;
  // Removing first keeps one entry per callback: with A and B registered, registering A again
  // gives B, A.
  FlutterDesktopPluginRegistrarUnregisterTopLevelWindowProcDelegate(registrar, delegate);
  registrar->engine->window_proc_delegates.push_back({delegate, user_data});
}

// Matches on the callback alone. The list belongs to the engine, so it does not matter which of
// its registrars is passed.
void FlutterDesktopPluginRegistrarUnregisterTopLevelWindowProcDelegate(
    FlutterDesktopPluginRegistrarRef registrar, FlutterDesktopWindowProcCallback delegate) {
  if (!registrar) return;
  auto& delegates = registrar->engine->window_proc_delegates;
  delegates.erase(std::remove_if(delegates.begin(), delegates.end(),
                                 [delegate](const WindowProcDelegate& entry) {
                                   return entry.callback == delegate;
                                 }),
                  delegates.end());
}

}  // extern "C"
