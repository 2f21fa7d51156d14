#pragma once
// Registration of the native plug-ins with an engine.

#include <flutter/plugin_registry.h>

// Registers the application's thirteen native plug-ins with one engine, in a fixed order.
void RegisterAllPlugins(flutter::PluginRegistry* registry);
