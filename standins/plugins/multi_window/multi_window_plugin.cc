// "standin/multi_window": the application opens secondary windows through this plug-in.
//   "createWindow" {"title": string, "arguments": string (JSON, optional)}
//       -> {"windowId": int, "hwnd": int}
// Each window gets an engine of its own; the host hears of it through the callback it set
// with DesktopMultiWindowSetWindowCreatedCallback (given the flutter::FlutterViewController*).
// With STANDIN_MULTI_WINDOW_FOREIGN_ABI=1 the host is given the controller as a plug-in built
// by another compiler would hand it over (foreign_controller.h).

#include <windows.h>

#include <memory>

#include "plugin_channel.h"
#include "plugin_setup.h"
#include "secondary_window.h"
#include "win32/utf_conversion.h"
#include "window_list.h"

using WindowCreatedCallback = void (*)(void* flutter_view_controller);

namespace standin {
namespace {

WindowCreatedCallback g_window_created = nullptr;
int64_t g_last_window_id = 0;

void CreateSecondaryWindow(const flutter::EncodableValue* arguments, MethodResult result) {
  const std::string* title = StringArgument(arguments, "title");
  const std::string* json = StringArgument(arguments, "arguments");
  const int64_t id = ++g_last_window_id;
  auto window =
      SecondaryWindow::Create(id, win32::Utf8ToUtf16Lossy(title ? *title : std::string()),
                              json ? *json : std::string("{}"));
  if (!window) return result->Error("create_failed", "the secondary window could not be made");
  SecondaryWindow* kept = KeepSecondaryWindow(std::move(window));
  if (g_window_created) g_window_created(kept->HandedOverController());
  // The host's callback may have closed the window already.
  SecondaryWindow* open = FindSecondaryWindow(id);
  HWND hwnd = open ? open->hwnd() : nullptr;
  result->Success(flutter::EncodableValue(flutter::EncodableMap{
      {flutter::EncodableValue("windowId"), flutter::EncodableValue(id)},
      {flutter::EncodableValue("hwnd"),
       flutter::EncodableValue(static_cast<int64_t>(reinterpret_cast<intptr_t>(hwnd)))},
  }));
}

}  // namespace

void SetUpPlugin(flutter::PluginRegistrarWindows* registrar) {
  AddChannelPlugin(registrar, "standin/multi_window", [](const MethodCall& call, MethodResult result) {
    if (call.method_name() == "createWindow") {
      return CreateSecondaryWindow(call.arguments(), std::move(result));
    }
    result->NotImplemented();
  });
}

}  // namespace standin

extern "C" __declspec(dllexport) void DesktopMultiWindowSetWindowCreatedCallback(
    WindowCreatedCallback callback) {
  standin::g_window_created = callback;
}
