// "standin/multi_window": the application opens secondary windows through this plug-in.
//   "createWindow" {"title": string, "arguments": string (JSON, optional)}
//       -> {"windowId": int, "hwnd": int}
// Each window gets an engine of its own; the host hears of it through the callback it set
// with DesktopMultiWindowSetWindowCreatedCallback (given the flutter::FlutterViewController*).

#include <windows.h>

#include <map>
#include <memory>

#include "plugin_channel.h"
#include "plugin_setup.h"
#include "secondary_window.h"
#include "secondary_windows.h"

using WindowCreatedCallback = void (*)(void* flutter_view_controller);

namespace standin {
namespace {

WindowCreatedCallback g_window_created = nullptr;
int64_t g_last_window_id = 0;

std::map<int64_t, std::unique_ptr<SecondaryWindow>>& Windows() {
  // Never destroyed: at process exit the engines are not ended from a static destructor.
  static auto* windows = new std::map<int64_t, std::unique_ptr<SecondaryWindow>>();
  return *windows;
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

MethodReply CreateSecondaryWindow(const flutter::EncodableValue* arguments) {
  const std::string* title = StringArgument(arguments, "title");
  const std::string* json = StringArgument(arguments, "arguments");
  const int64_t id = ++g_last_window_id;
  auto window = SecondaryWindow::Create(id, Wide(title ? *title : std::string()),
                                        json ? *json : std::string("{}"));
  if (!window) return MethodReply::Error("create_failed", "the secondary window could not be made");
  SecondaryWindow* raw = window.get();
  Windows()[id] = std::move(window);
  if (g_window_created) g_window_created(raw->controller());
  // The host's callback may have closed the window already.
  auto it = Windows().find(id);
  HWND hwnd = it == Windows().end() ? nullptr : it->second->hwnd();
  return MethodReply::Success(flutter::EncodableValue(flutter::EncodableMap{
      {flutter::EncodableValue("windowId"), flutter::EncodableValue(id)},
      {flutter::EncodableValue("hwnd"),
       flutter::EncodableValue(static_cast<int64_t>(reinterpret_cast<intptr_t>(hwnd)))},
  }));
}

}  // namespace

void ForgetSecondaryWindow(SecondaryWindow* window) {
  auto it = Windows().find(window->id());
  if (it != Windows().end() && it->second.get() == window) {
    std::unique_ptr<SecondaryWindow> owned = std::move(it->second);
    Windows().erase(it);
  }
}

void SetUpPlugin(FlutterDesktopPluginRegistrarRef registrar) {
  SetPluginMethodHandler(registrar, "standin/multi_window", [](const auto& call) {
    if (call.method_name() == "createWindow") return CreateSecondaryWindow(call.arguments());
    return MethodReply::NotImplemented();
  });
}

}  // namespace standin

extern "C" __declspec(dllexport) void DesktopMultiWindowSetWindowCreatedCallback(
    WindowCreatedCallback callback) {
  standin::g_window_created = callback;
}
