#pragma once
// A plug-in's view of its registrar: the engine's messenger (and the view, if any).

#include <flutter_plugin_registrar.h>
#include <flutter_windows.h>

#include <memory>

#include "binary_messenger.h"
#include "flutter_view.h"

namespace flutter {

class PluginRegistrar {
 public:
  // registrar must be a registrar handed out by the engine (not null).
  explicit PluginRegistrar(FlutterDesktopPluginRegistrarRef registrar);
  virtual ~PluginRegistrar();
  PluginRegistrar(const PluginRegistrar&) = delete;
  PluginRegistrar& operator=(const PluginRegistrar&) = delete;

  FlutterDesktopPluginRegistrarRef registrar() const { return registrar_; }
  // Handlers set through this messenger live as long as this registrar object.
  BinaryMessenger* messenger() const { return messenger_.get(); }
  // Null for an engine without a view.
  FlutterView* GetView() const { return view_.get(); }

 private:
  FlutterDesktopPluginRegistrarRef registrar_;
  std::unique_ptr<BinaryMessenger> messenger_;
  std::unique_ptr<FlutterView> view_;
};

}  // namespace flutter
