#pragma once
// Hands out an engine's plug-in registrars by plug-in name.

#include <flutter_plugin_registrar.h>

#include <string>

namespace flutter {

class PluginRegistry {
 public:
  PluginRegistry() = default;
  PluginRegistry(const PluginRegistry&) = delete;
  PluginRegistry& operator=(const PluginRegistry&) = delete;
  virtual ~PluginRegistry() = default;

  // plugin_name is UTF-8. Null when the engine is not running.
  virtual FlutterDesktopPluginRegistrarRef GetRegistrarForPlugin(
      const std::string& plugin_name) = 0;
};

}  // namespace flutter
