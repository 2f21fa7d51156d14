#include "flutter/plugin_registrar.h"

#include <memory>

#include "binary_messenger_impl.h"

namespace flutter {

PluginRegistrar::PluginRegistrar(FlutterDesktopPluginRegistrarRef registrar)
    : registrar_(registrar),
      messenger_(std::make_unique<BinaryMessengerImpl>(
          FlutterDesktopPluginRegistrarGetMessenger(registrar))) {
  FlutterDesktopViewRef view = FlutterDesktopPluginRegistrarGetView(registrar);
  if (view) view_ = std::make_unique<FlutterView>(view);
}

PluginRegistrar::~PluginRegistrar() = default;

}  // namespace flutter
