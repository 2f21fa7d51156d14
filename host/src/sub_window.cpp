#include "sub_window.h"

#include <flutter/flutter_view_controller.h>
#include <flutter/method_channel.h>
#include <flutter/standard_method_codec.h>

#include <string>
#include <utility>

#include "debug_log.h"
#include "program_icon.h"
#include "win32_window.h"

namespace {

constexpr char kWindowChannelName[] = "vembra/window_native";

// The move loop that WM_NCLBUTTONDOWN starts lasts until the button goes up; without a
// button held down it would wait for a press that may never come.
bool PrimaryButtonDown() {
  const int primary = ::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  return (::GetAsyncKeyState(primary) & 0x8000) != 0;
}

// Frameless, covering the whole of the nearest monitor (taskbar area included). The earlier
// style is not kept: the window stays like this until it closes.
void EnterBorderlessFullscreen(HWND window) {
  ::SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
  HMONITOR monitor = ::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  MONITORINFO monitor_info{};
  monitor_info.cbSize = sizeof(monitor_info);
  if (::GetMonitorInfoW(monitor, &monitor_info)) {
    const RECT& full = monitor_info.rcMonitor;
    ::SetWindowPos(window, nullptr, full.left, full.top, full.right - full.left,
                   full.bottom - full.top, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  }
}

}  // namespace

void HandleSubWindowCall(HWND target_window,
                         const flutter::MethodCall<flutter::EncodableValue>& call,
                         std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>> result) {
  const std::string method = call.method_name();
  DebugLog("[C++] SubWindow MethodChannel called: " + method);
  const flutter::EncodableValue done(true);

  if (method == "setAsFrameless") {
    DebugLog("[C++] SubWindow setAsFrameless called (deprecated - using native title bar)");
    result->Success(done);
  } else if (method == "minimize") {
    ::ShowWindow(target_window, SW_MINIMIZE);
    result->Success(done);
  } else if (method == "maximize") {
    ::ShowWindow(target_window, SW_SHOWMAXIMIZED);
    result->Success(done);
  } else if (method == "unmaximize") {
    ::ShowWindow(target_window, SW_RESTORE);
    result->Success(done);
  } else if (method == "close") {
    // Posted, so the answer goes out before the window handles it.
    ::PostMessageW(target_window, WM_CLOSE, 0, 0);
    result->Success(done);
  } else if (method == "startDragging") {
    // Returns once the system's move loop, started as if the title bar was pressed, has ended;
    // with no button down there is no move to make and the answer goes out at once.
    if (PrimaryButtonDown()) {
      ::ReleaseCapture();
      ::SendMessageW(target_window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    }
    result->Success(done);
  } else if (method == "setTitleBarTheme") {
    DebugLog("[C++] SubWindow calling UpdateTheme");
    Win32Window::UpdateTheme(target_window);
    result->Success(done);
  } else if (method == "focusWindow") {
    DebugLog("[C++] SubWindow calling SetForegroundWindow");
    ::SetForegroundWindow(target_window);
    result->Success(done);
  } else if (method == "enterBorderlessFullscreen") {
    DebugLog("[C++] SubWindow enterBorderlessFullscreen");
    EnterBorderlessFullscreen(target_window);
    result->Success(done);
  } else {
    DebugLog("[C++] SubWindow unknown method: " + method);
    result->NotImplemented();
  }
}

void OnSubWindowCreated(void* flutter_view_controller) {
  DebugLog("[C++] OnSubWindowCreated callback invoked");
  auto* controller = static_cast<flutter::FlutterViewController*>(flutter_view_controller);

  // The handler outlives this channel object: it stays with the engine's messenger.
  auto channel = std::make_unique<flutter::MethodChannel<flutter::EncodableValue>>(
      controller->engine()->messenger(), kWindowChannelName,
      &flutter::StandardMethodCodec::GetInstance());

  const HWND target_window = ::GetAncestor(controller->view()->GetNativeWindow(), GA_ROOT);

  // One pair for all secondary windows: a window's destruction does not free the icons set
  // on it, and the plug-in tells the host nothing when a window goes.
  const ProgramIconPair& icons = SharedSubWindowIcons();
  if (icons.big_icon) {
    ::SendMessageW(target_window, WM_SETICON, ICON_BIG,
                   reinterpret_cast<LPARAM>(icons.big_icon.get()));
  }
  if (icons.small_icon) {
    ::SendMessageW(target_window, WM_SETICON, ICON_SMALL,
                   reinterpret_cast<LPARAM>(icons.small_icon.get()));
  }

  channel->SetMethodCallHandler(
      [target_window](const flutter::MethodCall<flutter::EncodableValue>& call,
                      std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>> result) {
        HandleSubWindowCall(target_window, call, std::move(result));
      });
  DebugLog("[C++] SubWindow MethodChannel registered on vembra/window_native");
}
