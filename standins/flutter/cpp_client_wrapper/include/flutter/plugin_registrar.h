#pragma once
// A plug-in's registrar: the engine's messenger and texture registrar, and the plug-in
// objects that live as long as the registrar. PluginRegistrarManager keeps one registrar
// object per engine registrar and ends it when the engine ends that registrar.

#include <flutter_plugin_registrar.h>

#include <map>
#include <memory>
#include <set>

#include "binary_messenger.h"
#include "texture_registrar.h"

namespace flutter {

// What a plug-in hands its registrar to keep: its channels and state.
class Plugin {
 public:
  virtual ~Plugin() = default;
};

class PluginRegistrar {
 public:
  // registrar must be a registrar handed out by the engine (not null).
  explicit PluginRegistrar(FlutterDesktopPluginRegistrarRef registrar);
  virtual ~PluginRegistrar();
  PluginRegistrar(const PluginRegistrar&) = delete;
  PluginRegistrar& operator=(const PluginRegistrar&) = delete;

  // Handlers set through this messenger live as long as this registrar object.
  BinaryMessenger* messenger() { return messenger_.get(); }
  TextureRegistrar* texture_registrar() { return texture_registrar_.get(); }

  // Keeps the plug-in until this registrar ends.
  void AddPlugin(std::unique_ptr<Plugin> plugin);

 protected:
  FlutterDesktopPluginRegistrarRef registrar() const { return registrar_; }

  // Ends the plug-ins now; a derived class calls it first in its destructor, so that no
  // plug-in outlives what the derived class holds for it.
  void ClearPlugins();

 private:
  FlutterDesktopPluginRegistrarRef registrar_;
  std::unique_ptr<BinaryMessenger> messenger_;
  std::unique_ptr<TextureRegistrar> texture_registrar_;
  std::set<std::unique_ptr<Plugin>> plugins_;
};

// One registrar object per engine registrar, for the module it lives in.
class PluginRegistrarManager {
 public:
  static PluginRegistrarManager* GetInstance();
  PluginRegistrarManager(const PluginRegistrarManager&) = delete;
  PluginRegistrarManager& operator=(const PluginRegistrarManager&) = delete;

  // The registrar object of registrar_ref, made as a T the first time; ended when the engine
  // ends registrar_ref.
  template <class T>
  T* GetRegistrar(FlutterDesktopPluginRegistrarRef registrar_ref) {
    auto found = registrars_.find(registrar_ref);
    if (found != registrars_.end()) return static_cast<T*>(found->second.get());
    auto* registrar = new T(registrar_ref);
    registrars_[registrar_ref] = std::unique_ptr<PluginRegistrar>(registrar);
    FlutterDesktopPluginRegistrarSetDestructionHandler(registrar_ref, OnRegistrarDestroyed);
    return registrar;
  }

  // Ends every registrar object now (for tests).
  void Reset() { registrars_.clear(); }

 private:
  PluginRegistrarManager() = default;
  static void OnRegistrarDestroyed(FlutterDesktopPluginRegistrarRef registrar);

  std::map<FlutterDesktopPluginRegistrarRef, std::unique_ptr<PluginRegistrar>> registrars_;
};

}  // namespace flutter
