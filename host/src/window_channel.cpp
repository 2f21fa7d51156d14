#include "window_channel.h"

#include <flutter/standard_method_codec.h>

#include <string>
#include <utility>

#include "debug_log.h"
#include "win32_window.h"
#include "window_actions.h"

namespace {

// What a kind of window writes for a method after the entry line.
struct MethodLine {
  bool known;        // false: the method is unknown on this kind of window
  const char* text;  // null: no line of its own
};
constexpr MethodLine kUnknown{false, nullptr};
constexpr MethodLine kNoLine{true, nullptr};
constexpr MethodLine Line(const char* text) { return MethodLine{true, text}; }

struct WindowMethod {
  const char* name;  // matched exactly: same length, byte for byte
  MethodLine on_main;
  MethodLine on_secondary;
  void (*act)(HWND window);  // on the window the channel is bound to, after the line
};

// Every method of the channel. Adding one means a row here.
const WindowMethod kWindowMethods[] = {
    // The application once drew its own title bar on secondary windows; they keep the native
    // frame and title bar now, and the call is still answered so that it keeps working.
    {"setAsFrameless", kUnknown,
     Line("[C++] SubWindow setAsFrameless called (deprecated - using native title bar)"),
     [](HWND) {}},
    {"minimize", kUnknown, kNoLine, [](HWND window) { ::ShowWindow(window, SW_MINIMIZE); }},
    {"maximize", kUnknown, kNoLine, [](HWND window) { ::ShowWindow(window, SW_SHOWMAXIMIZED); }},
    {"unmaximize", kUnknown, kNoLine, [](HWND window) { ::ShowWindow(window, SW_RESTORE); }},
    // Posted, so the answer goes out before the window handles it.
    {"close", kUnknown, kNoLine, [](HWND window) { ::PostMessageW(window, WM_CLOSE, 0, 0); }},
    {"startDragging", kUnknown, kNoLine, StartDragging},
    {"setTitleBarTheme", Line("[C++] Calling UpdateTheme"),
     Line("[C++] SubWindow calling UpdateTheme"), Win32Window::UpdateTheme},
    // A minimised window is not restored.
    {"focusWindow", Line("[C++] Calling SetForegroundWindow"),
     Line("[C++] SubWindow calling SetForegroundWindow"),
     [](HWND window) { ::SetForegroundWindow(window); }},
    {"enterBorderlessFullscreen", kUnknown, Line("[C++] SubWindow enterBorderlessFullscreen"),
     EnterBorderlessFullscreen},
};

// The lines that each kind of window writes around the methods: when its channel is
// registered (followed by the channel name), on every call and for an unknown method (both
// followed by the method name).
struct KindLines {
  const char* registered;
  const char* called;
  const char* unknown;
};

const KindLines& LinesOf(WindowKind kind) {
  static const KindLines kMain{"[C++] MethodChannel registered on ",
                               "[C++] MethodChannel called: ", "[C++] Unknown method: "};
  static const KindLines kSecondary{
      "[C++] SubWindow MethodChannel registered on ",
      "[C++] SubWindow MethodChannel called: ", "[C++] SubWindow unknown method: "};
  return kind == WindowKind::kMain ? kMain : kSecondary;
}

const MethodLine& LineOn(const WindowMethod& method, WindowKind kind) {
  return kind == WindowKind::kMain ? method.on_main : method.on_secondary;
}

// The row of a method that this kind of window knows, or null.
const WindowMethod* Find(WindowKind kind, const std::string& name) {
  for (const WindowMethod& method : kWindowMethods) {
    if (name == method.name && LineOn(method, kind).known) return &method;
  }
  return nullptr;
}

}  // namespace

void AnswerWindowCall(WindowKind kind, HWND window,
                      const flutter::MethodCall<flutter::EncodableValue>& call,
                      std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>> result) {
  const KindLines& lines = LinesOf(kind);
  const std::string name = call.method_name();
  DebugLog(lines.called + name);
  const WindowMethod* method = Find(kind, name);
  if (method == nullptr) {
    DebugLog(lines.unknown + name);
    result->NotImplemented();
    return;
  }
  if (const char* line = LineOn(*method, kind).text) DebugLog(line);
  method->act(window);
  result->Success(flutter::EncodableValue(true));
}

std::unique_ptr<flutter::MethodChannel<flutter::EncodableValue>> OpenWindowChannel(
    flutter::BinaryMessenger* messenger, WindowKind kind, HWND window) {
  auto channel = std::make_unique<flutter::MethodChannel<flutter::EncodableValue>>(
      messenger, kWindowChannelName, &flutter::StandardMethodCodec::GetInstance());
  channel->SetMethodCallHandler(
      [kind, window](const flutter::MethodCall<flutter::EncodableValue>& call,
                     std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>> result) {
        AnswerWindowCall(kind, window, call, std::move(result));
      });
  DebugLog(std::string(LinesOf(kind).registered) + kWindowChannelName);
  return channel;
}
