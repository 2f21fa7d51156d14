#pragma once
#include "flutter_plugin_registrar.h"

namespace standin {
// Sets up what a plug-in does beyond being registered (its channel); defined by the plug-ins
// that do more, called with a valid registrar only.
void SetUpPlugin(FlutterDesktopPluginRegistrarRef registrar);
}  // namespace standin
