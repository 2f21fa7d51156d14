#pragma once
// One engine running one application; its binary messenger and plug-in registry.

#include <flutter_windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "binary_messenger.h"
#include "dart_project.h"
#include "plugin_registrar.h"
#include "plugin_registry.h"

namespace flutter {

class FlutterEngine : public PluginRegistry {
 public:
  // Creates the engine (not yet running). When the engine library refuses, the object has no
  // engine: Run fails and messenger() is null.
  explicit FlutterEngine(const DartProject& project);
  ~FlutterEngine() override;
  FlutterEngine(const FlutterEngine&) = delete;
  FlutterEngine& operator=(const FlutterEngine&) = delete;

  // Runs the application at the project's entrypoint (or the default one), without a view.
  bool Run();
  bool Run(const char* entry_point);

  // Ends the engine now (if this object still owns it).
  void ShutDown();

  // For engines without a view: runs pending engine work; the time to wait until the next.
  std::chrono::nanoseconds ProcessMessages();

  void ReloadSystemFonts();

  // Declared, as the platform's wrapper declares it, and defined nowhere: a call does not
  // link (the engine library has no such function either).
  void ReloadPlatformBrightness();

  // PluginRegistry. Writes "Cannot get plugin registrar on an engine that isn't running;
  // call Run first." to std::cerr and yields null when the engine is not running.
  FlutterDesktopPluginRegistrarRef GetRegistrarForPlugin(const std::string& plugin_name) override;

  BinaryMessenger* messenger() { return messenger_.get(); }

  // callback runs once, on the platform thread, after the engine's next frame.
  void SetNextFrameCallback(std::function<void()> callback);

  // Lets the engine see a message of a window that is none of its views: a value when the
  // engine handled it.
  std::optional<LRESULT> ProcessExternalWindowMessage(HWND hwnd, UINT message, WPARAM wparam,
                                                      LPARAM lparam);

 private:
  friend class FlutterViewController;

  static void OnNextFrame(void* user_data);

  // Hands the engine to a view controller: this object keeps its messenger but no longer
  // ends the engine.
  FlutterDesktopEngineRef RelinquishEngine();

  // Laid out as the platform's (64 bytes on x64): the engine library keeps the project's
  // entrypoint, so the object holds no copy of it.
  FlutterDesktopEngineRef engine_ = nullptr;
  std::unique_ptr<BinaryMessenger> messenger_;
  bool owns_engine_ = true;
  bool run_succeeded_ = false;
  std::function<void()> next_frame_callback_;
};

}  // namespace flutter
