#pragma once
// The registrar of a plug-in on Windows: its view, and delegates that see the messages of the
// top-level window before the host's own handling.

#include <flutter_windows.h>
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "flutter_view.h"
#include "plugin_registrar.h"

namespace flutter {

// A value when the delegate handled the message (the window procedure returns it; later
// delegates and the host do not see the message), nothing otherwise.
using WindowProcDelegate = std::function<std::optional<LRESULT>(HWND hwnd, UINT message,
                                                                 WPARAM wparam, LPARAM lparam)>;

class PluginRegistrarWindows : public PluginRegistrar {
 public:
  explicit PluginRegistrarWindows(FlutterDesktopPluginRegistrarRef core_registrar)
      : PluginRegistrar(core_registrar) {
    FlutterDesktopViewRef implicit_view = FlutterDesktopPluginRegistrarGetView(core_registrar);
    if (implicit_view) implicit_view_ = std::make_unique<FlutterView>(implicit_view);
  }

  ~PluginRegistrarWindows() override {
    // The plug-ins may hold delegates' state: they go first.
    ClearPlugins();
    if (!window_proc_delegates_.empty()) {
      FlutterDesktopPluginRegistrarUnregisterTopLevelWindowProcDelegate(registrar(),
                                                                        OnTopLevelWindowProc);
    }
  }

  PluginRegistrarWindows(const PluginRegistrarWindows&) = delete;
  PluginRegistrarWindows& operator=(const PluginRegistrarWindows&) = delete;

  // The engine's view; null for an engine without one (run headless).
  FlutterView* GetView() { return implicit_view_.get(); }

  // The engine's view with that id, or null.
  std::shared_ptr<FlutterView> GetViewById(FlutterViewId view_id) const {
    FlutterDesktopViewRef view = FlutterDesktopPluginRegistrarGetViewById(registrar(), view_id);
    if (!view) return nullptr;
    return std::make_shared<FlutterView>(view);
  }

  // Delegates see each message in the order of registration. Yields an id to unregister with.
  int RegisterTopLevelWindowProcDelegate(WindowProcDelegate delegate) {
    if (window_proc_delegates_.empty()) {
      FlutterDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(
          registrar(), OnTopLevelWindowProc, this);
    }
    const int id = next_window_proc_delegate_id_++;
    window_proc_delegates_.emplace(id, std::move(delegate));
    return id;
  }

  void UnregisterTopLevelWindowProcDelegate(int id) {
    if (window_proc_delegates_.erase(id) == 0 || !window_proc_delegates_.empty()) return;
    FlutterDesktopPluginRegistrarUnregisterTopLevelWindowProcDelegate(registrar(),
                                                                      OnTopLevelWindowProc);
  }

 private:
  static bool OnTopLevelWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                   void* user_data, LRESULT* result) {
    auto* self = static_cast<PluginRegistrarWindows*>(user_data);
    // Ids only: a delegate may unregister itself or another while it runs.
    std::vector<int> ids;
    for (const auto& entry : self->window_proc_delegates_) ids.push_back(entry.first);
    for (int id : ids) {
      auto delegate = self->window_proc_delegates_.find(id);
      if (delegate == self->window_proc_delegates_.end()) continue;
      std::optional<LRESULT> handled = delegate->second(hwnd, message, wparam, lparam);
      if (handled) {
        *result = *handled;
        return true;
      }
    }
    return false;
  }

  // Laid out as the platform's: a registrar object reaches modules built on either wrapper.
  std::unique_ptr<FlutterView> implicit_view_;
  int next_window_proc_delegate_id_ = 1;
  std::map<int, WindowProcDelegate> window_proc_delegates_;  // by id: registration order
};

}  // namespace flutter
