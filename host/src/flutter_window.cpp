#include "flutter_window.h"

#include <optional>
#include <utility>

#include "debug_log.h"
#include "plugin_registrant.h"
#include "window_channel.h"

FlutterWindow::FlutterWindow(const flutter::DartProject& dart_project) : project(dart_project) {}

FlutterWindow::~FlutterWindow() = default;

bool FlutterWindow::OnCreate() {
  DebugLog("[C++] FlutterWindow::OnCreate() called");
  if (!Win32Window::OnCreate()) {
    return false;
  }

  const RECT frame = ClientRect();
  // The controller stored before (if any) goes only once the new one is in place.
  std::unique_ptr<flutter::FlutterViewController> previous = std::exchange(
      view_controller, std::make_unique<flutter::FlutterViewController>(
                           frame.right - frame.left, frame.bottom - frame.top, project));
  previous.reset();
  if (!view_controller->engine() || !view_controller->view()) {
    // The engine library has ended the engine of a controller it could not make, and the
    // controller's engine object would lead to it: nothing may reach it through this window.
    view_controller.reset();
    return false;
  }

  RegisterAllPlugins(view_controller->engine());
  SetContent(view_controller->view()->GetNativeWindow());

  window_channel =
      OpenWindowChannel(view_controller->engine()->messenger(), WindowKind::kMain, NativeHandle());

  view_controller->ForceRedraw();
  return true;
}

void FlutterWindow::OnDestroy() {
  if (view_controller) {
    // Emptied first, so that messages sent while the engine ends see no controller.
    std::unique_ptr<flutter::FlutterViewController> ending = std::move(view_controller);
    ending.reset();
  }
  Win32Window::OnDestroy();
}

LRESULT FlutterWindow::HandleMessage(HWND window, UINT message, WPARAM wparam,
                                     LPARAM lparam) noexcept {
  if (view_controller) {
    const std::optional<LRESULT> engine_result =
        view_controller->HandleTopLevelWindowProc(window, message, wparam, lparam);
    if (engine_result) {
      return *engine_result;
    }
  }
  // A controller held here always has a running engine (a failed one is dropped at once).
  if (message == WM_FONTCHANGE && view_controller) {
    view_controller->engine()->ReloadSystemFonts();
  }
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}
