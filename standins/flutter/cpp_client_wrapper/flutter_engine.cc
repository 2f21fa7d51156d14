/*
 * Owns an engine of the C library and passes calls on to it, from creation through running to
 * shutdown. The constructor creates the engine and its messenger, Run starts it at most once, and
 * ShutDown, also called by the destructor, ends it. A view controller can take over the ownership
 * with RelinquishEngine; the object then keeps using the engine but no longer destroys it. A null
 * engine_ stands for a failed creation as well as a finished shutdown, and the methods that use
 * the engine check for it.
 */
#include "flutter/flutter_engine.h"

#include <iostream>
#include <utility>
#include <vector>

#include "binary_messenger_impl.h"

namespace flutter {

FlutterEngine::FlutterEngine(const DartProject& project) {
  // Borrows the characters of the project's own strings, which stay valid because the accessor
  // returns a reference and project outlives this constructor.
  std::vector<const char*> argv;
  for (const std::string& argument : project.dart_entrypoint_arguments()) {
    argv.push_back(argument.c_str());
  }
  FlutterDesktopEngineProperties properties = {};
  properties.assets_path = project.assets_path().c_str();
  properties.icu_data_path = project.icu_data_path().c_str();
  properties.aot_library_path = project.aot_library_path().c_str();
  // The engine library copies what it keeps of the properties.
  properties.dart_entrypoint =
      project.dart_entrypoint().empty() ? nullptr : project.dart_entrypoint().c_str();
  properties.dart_entrypoint_argc = static_cast<int>(argv.size());
  properties.dart_entrypoint_argv = argv.empty() ? nullptr : argv.data();
  engine_ = FlutterDesktopEngineCreate(&properties);
  if (engine_) {
    messenger_ = std::make_unique<BinaryMessengerImpl>(FlutterDesktopEngineGetMessenger(engine_));
  }
}

FlutterEngine::~FlutterEngine() { ShutDown(); }

// Null: the entrypoint the engine was created with.
bool FlutterEngine::Run() { return Run(nullptr); }

bool FlutterEngine::Run(const char* entry_point) {
  if (!engine_) {
    std::cerr << "Cannot run an engine that failed creation." << std::endl;
    return false;
  }
  // A failed start leaves the flag false, so another attempt is let through.
  if (run_succeeded_) {
    std::cerr << "Cannot run an engine more than once." << std::endl;
    return false;
  }
  run_succeeded_ = FlutterDesktopEngineRun(engine_, entry_point);
  if (!run_succeeded_) std::cerr << "Failed to start engine." << std::endl;
  return run_succeeded_;
}

// The messenger object may outlive the engine, so it must forget the C messenger once that is
// destroyed; otherwise its destructor would unregister handlers from an engine that is gone.
// Clearing engine_ makes a second call do nothing.
void FlutterEngine::ShutDown() {
  if (engine_ && owns_engine_) {
    FlutterDesktopEngineDestroy(engine_);
    if (messenger_) static_cast<BinaryMessengerImpl*>(messenger_.get())->ForgetCoreMessenger();
  }
  engine_ = nullptr;
}

std::chrono::nanoseconds FlutterEngine::ProcessMessages() {
  // The longest possible wait: without an engine there is no further work to come back for.
  if (!engine_) return std::chrono::nanoseconds::max();
  return std::chrono::nanoseconds(FlutterDesktopEngineProcessMessages(engine_));
}

void FlutterEngine::ReloadSystemFonts() {
  if (engine_) FlutterDesktopEngineReloadSystemFonts(engine_);
}

FlutterDesktopPluginRegistrarRef FlutterEngine::GetRegistrarForPlugin(
    const std::string& plugin_name) {
  FlutterDesktopPluginRegistrarRef registrar =
      engine_ ? FlutterDesktopEngineGetPluginRegistrar(engine_, plugin_name.c_str()) : nullptr;
  if (!registrar) {
    std::cerr << "Cannot get plugin registrar on an engine that isn't running; call Run first."
              << std::endl;
  }
  return registrar;
}

// There is a single slot, so a new callback replaces one still pending. The engine library gets
// this as a plain pointer, so the object must not go away while a frame callback is outstanding.
void FlutterEngine::SetNextFrameCallback(std::function<void()> callback) {
  if (!engine_) return;
  next_frame_callback_ = std::move(callback);
  FlutterDesktopEngineSetNextFrameCallback(engine_, &FlutterEngine::OnNextFrame, this);
}

void FlutterEngine::OnNextFrame(void* user_data) {
  auto* self = static_cast<FlutterEngine*>(user_data);
  // Emptied before the call, so the callback may set the next one through SetNextFrameCallback;
  // clearing afterwards would wipe that one out.
  std::function<void()> callback = std::move(self->next_frame_callback_);
  self->next_frame_callback_ = nullptr;
  if (callback) callback();
}

std::optional<LRESULT> FlutterEngine::ProcessExternalWindowMessage(HWND hwnd, UINT message,
                                                                   WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (engine_ &&
      FlutterDesktopEngineProcessExternalWindowMessage(engine_, hwnd, message, wparam, lparam, &result)) {
    return result;
  }
  return std::nullopt;
}

FlutterDesktopEngineRef FlutterEngine::RelinquishEngine() {
  owns_engine_ = false;
  return engine_;
}

}  // namespace flutter
