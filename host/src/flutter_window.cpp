#include "flutter_window.h"

#include <flutter/standard_method_codec.h>

#include <optional>
#include <string>
#include <utility>

#include "debug_log.h"
#include "plugin_registrant.h"

namespace {
constexpr char kWindowChannelName[] = "vembra/window_native";
}  // namespace

void HandleMainWindowCall(HWND main_window,
                          const flutter::MethodCall<flutter::EncodableValue>& call,
                          std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>> result) {
  const std::string method = call.method_name();
  DebugLog("[C++] MethodChannel called: " + method);
  if (method == "setTitleBarTheme") {
    DebugLog("[C++] Calling UpdateTheme");
    Win32Window::UpdateTheme(main_window);
    result->Success(flutter::EncodableValue(true));
  } else if (method == "focusWindow") {
    DebugLog("[C++] Calling SetForegroundWindow");
    ::SetForegroundWindow(main_window);
    result->Success(flutter::EncodableValue(true));
  } else {
    DebugLog("[C++] Unknown method: " + method);
    result->NotImplemented();
  }
}

FlutterWindow::FlutterWindow(const flutter::DartProject& project) : project(project) {}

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

  window_channel = std::make_unique<flutter::MethodChannel<flutter::EncodableValue>>(
      view_controller->engine()->messenger(), kWindowChannelName,
      &flutter::StandardMethodCodec::GetInstance());
  const HWND main_window = NativeHandle();
  window_channel->SetMethodCallHandler(
      [main_window](const flutter::MethodCall<flutter::EncodableValue>& call,
                    std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>> result) {
        HandleMainWindowCall(main_window, call, std::move(result));
      });
  DebugLog("[C++] MethodChannel registered on vembra/window_native");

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
