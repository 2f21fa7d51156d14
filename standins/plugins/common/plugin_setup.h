#pragma once
// The hook through which a stand-in plug-in sets up more than its registration.

#include <flutter/plugin_registrar_windows.h>

namespace standin {
// Sets up what a plug-in does beyond being registered (its channel); defined by the plug-ins
// that do more, called with the registrar object of a valid registrar.
void SetUpPlugin(flutter::PluginRegistrarWindows* registrar);
}  // namespace standin
