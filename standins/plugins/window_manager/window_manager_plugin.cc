// "standin/window_manager": the application shows its main window through this plug-in;
// the host never shows it itself.
//   "show" -> true once the root window of the registrar's view was shown.
// "standin/window_manager/events": the main window's size as an event stream (window_events.h).

#include <windows.h>

#include "plugin_channel.h"
#include "plugin_setup.h"
#include "window_events.h"

namespace standin {

void SetUpPlugin(flutter::PluginRegistrarWindows* registrar) {
  AddChannelPlugin(registrar, "standin/window_manager", [registrar](const MethodCall& call,
                                                                    MethodResult result) {
    if (call.method_name() != "show") return result->NotImplemented();
    flutter::FlutterView* view = registrar->GetView();  // null for a headless engine
    HWND child = view ? view->GetNativeWindow() : nullptr;
    HWND root = child ? GetAncestor(child, GA_ROOT) : nullptr;
    if (!root) return result->Error("no_window", "the engine has no view window");
    ShowWindow(root, SW_SHOW);
    result->Success(flutter::EncodableValue(true));
  });
  AddWindowEvents(registrar);
}

}  // namespace standin
