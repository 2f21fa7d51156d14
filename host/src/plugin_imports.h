#pragma once
// Functions the host imports by name from the plug-in libraries it is linked against: the
// registration function of each plug-in of <vembra_plugins.h> (generated from the one list
// in cmake/Plugins.cmake), and the multi-window plug-in's callback setter.

#include <flutter_plugin_registrar.h>

#include "vembra_plugins.h"

#define VEMBRA_PLUGIN_IMPORT extern "C" __declspec(dllimport)

#define VEMBRA_DECLARE_PLUGIN_IMPORT(name, function, library) \
  VEMBRA_PLUGIN_IMPORT void function(FlutterDesktopPluginRegistrarRef registrar);
VEMBRA_PLUGINS(VEMBRA_DECLARE_PLUGIN_IMPORT)
#undef VEMBRA_DECLARE_PLUGIN_IMPORT

// The multi-window plug-in reports each secondary window it creates through this callback;
// the argument is that window's flutter::FlutterViewController.
typedef void (*DesktopMultiWindowWindowCreatedCallback)(void* flutter_view_controller);
VEMBRA_PLUGIN_IMPORT void DesktopMultiWindowSetWindowCreatedCallback(
    DesktopMultiWindowWindowCreatedCallback callback);
