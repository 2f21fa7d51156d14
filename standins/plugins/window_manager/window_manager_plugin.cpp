// "standin/window_manager": the application shows its main window through this plug-in;
// the host never shows it itself.
//   "show" -> true once the root window of the registrar's view was shown.

#include <windows.h>

#include "flutter_windows.h"
#include "plugin_channel.h"
#include "plugin_setup.h"

namespace standin {

void SetUpPlugin(FlutterDesktopPluginRegistrarRef registrar) {
  SetPluginMethodHandler(registrar, "standin/window_manager", [registrar](const auto& call) {
    if (call.method_name() != "show") return MethodReply::NotImplemented();
    FlutterDesktopViewRef view = FlutterDesktopPluginRegistrarGetView(registrar);
    HWND child = view ? FlutterDesktopViewGetHWND(view) : nullptr;
    HWND root = child ? GetAncestor(child, GA_ROOT) : nullptr;
    if (!root) return MethodReply::Error("no_window", "the engine has no view window");
    ShowWindow(root, SW_SHOW);
    return MethodReply::Success(flutter::EncodableValue(true));
  });
}

}  // namespace standin
