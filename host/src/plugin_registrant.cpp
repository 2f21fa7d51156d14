#include "plugin_registrant.h"

#include <iterator>

#include "plugin_imports.h"

namespace {

struct PluginRow {
  const char* name;  // the key under which the engine hands out the registrar
  void (*register_with_registrar)(FlutterDesktopPluginRegistrarRef);
};

// In the order of the list: alphabetical by plug-in name, as the application expects them.
#define VEMBRA_PLUGIN_ROW(name, function, library) {name, function},
const PluginRow kPlugins[] = {VEMBRA_PLUGINS(VEMBRA_PLUGIN_ROW)};
#undef VEMBRA_PLUGIN_ROW

}  // namespace

void RegisterAllPlugins(flutter::PluginRegistry* registry) {
  for (const PluginRow& plugin : kPlugins) {
    plugin.register_with_registrar(registry->GetRegistrarForPlugin(plugin.name));
  }
}
