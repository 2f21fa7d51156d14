/*
 * Wraps the C plug-in registrar in C++ objects: the constructor derives the messenger and the
 * texture registrar from the one handle, and plug-ins added later are owned here until they are
 * cleared. A single manager for the whole process keeps its entries by C registrar and drops one
 * when that registrar is reported destroyed.
 */
#include "flutter/plugin_registrar.h"

#include <memory>

#include "binary_messenger_impl.h"
#include "texture_registrar_impl.h"

namespace flutter {

// ---- PluginRegistrar -------------------------------------------------------------------------

PluginRegistrar::PluginRegistrar(FlutterDesktopPluginRegistrarRef registrar)
    : registrar_(registrar),
      messenger_(std::make_unique<BinaryMessengerImpl>(
          FlutterDesktopPluginRegistrarGetMessenger(registrar))),
      texture_registrar_(std::make_unique<TextureRegistrarImpl>(
          FlutterDesktopRegistrarGetTextureRegistrar(registrar))) {}

PluginRegistrar::~PluginRegistrar() {
  // The plug-ins may still use the messenger while they end.
  ClearPlugins();
}

// Takes ownership, so the plug-in ends in ClearPlugins at the latest.
void PluginRegistrar::AddPlugin(std::unique_ptr<Plugin> plugin) {
  plugins_.insert(std::move(plugin));
}

void PluginRegistrar::ClearPlugins() { plugins_.clear(); }

// ---- PluginRegistrarManager ------------------------------------------------------------------

PluginRegistrarManager* PluginRegistrarManager::GetInstance() {
  static PluginRegistrarManager* instance = new PluginRegistrarManager();  // never ends
  return instance;
}

void PluginRegistrarManager::OnRegistrarDestroyed(FlutterDesktopPluginRegistrarRef registrar) {
  GetInstance()->registrars_.erase(registrar);
}

}  // namespace flutter
