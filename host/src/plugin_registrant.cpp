#include "plugin_registrant.h"

#include <iterator>

#include "plugin_imports.h"

namespace {

struct PluginRow {
  const char* name;  // the key under which the engine hands out the registrar
  void (*register_with_registrar)(FlutterDesktopPluginRegistrarRef);
};

// Alphabetical by plug-in name: the order the application expects them in.
const PluginRow kPlugins[] = {
    {"DesktopDropPlugin", DesktopDropPluginRegisterWithRegistrar},
    {"DesktopMultiWindowPlugin", DesktopMultiWindowPluginRegisterWithRegistrar},
    {"FileSelectorWindows", FileSelectorWindowsRegisterWithRegistrar},
    {"FlutterInappwebviewWindowsPluginCApi", FlutterInappwebviewWindowsPluginCApiRegisterWithRegistrar},
    {"FlutterSecureStorageWindowsPlugin", FlutterSecureStorageWindowsPluginRegisterWithRegistrar},
    {"IrondashEngineContextPluginCApi", IrondashEngineContextPluginCApiRegisterWithRegistrar},
    {"LocalAuthPlugin", LocalAuthPluginRegisterWithRegistrar},
    {"PrintingPlugin", PrintingPluginRegisterWithRegistrar},
    {"ScreenRetrieverWindowsPluginCApi", ScreenRetrieverWindowsPluginCApiRegisterWithRegistrar},
    {"SharePlusWindowsPluginCApi", SharePlusWindowsPluginCApiRegisterWithRegistrar},
    {"SuperNativeExtensionsPluginCApi", SuperNativeExtensionsPluginCApiRegisterWithRegistrar},
    {"UrlLauncherWindows", UrlLauncherWindowsRegisterWithRegistrar},
    {"WindowManagerPlugin", WindowManagerPluginRegisterWithRegistrar},
};

}  // namespace

void RegisterAllPlugins(flutter::PluginRegistry* registry) {
  for (const PluginRow& plugin : kPlugins) {
    plugin.register_with_registrar(registry->GetRegistrarForPlugin(plugin.name));
  }
}
