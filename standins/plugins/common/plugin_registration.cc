// The registration function of one plug-in library. CMake compiles this file once per
// plug-in with STANDIN_PLUGIN_NAME (its name, a string) and STANDIN_PLUGIN_REGISTER (the
// exported function's name); plug-ins that answer a channel also define
// STANDIN_PLUGIN_HAS_SETUP and provide standin::SetUpPlugin.

#include <flutter/plugin_registrar_windows.h>

#include "flutter_plugin_registrar.h"
#include "plugin_setup.h"
#include "standin_dart.h"

extern "C" __declspec(dllexport) void STANDIN_PLUGIN_REGISTER(
    FlutterDesktopPluginRegistrarRef registrar) {
  StandinRecordPluginRegistration(STANDIN_PLUGIN_NAME, registrar);
#ifdef STANDIN_PLUGIN_HAS_SETUP
  if (registrar) {
    standin::SetUpPlugin(flutter::PluginRegistrarManager::GetInstance()
                             ->GetRegistrar<flutter::PluginRegistrarWindows>(registrar));
  }
#endif
}
