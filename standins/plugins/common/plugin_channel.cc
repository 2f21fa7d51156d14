/*
 * Binds a method channel to a plug-in registrar and offers a helper for reading string arguments.
 * The channel is built on the registrar's messenger, given its handler, then wrapped in a
 * ChannelPlugin whose ownership passes to the registrar.
 */
#include "plugin_channel.h"

#include <flutter/standard_method_codec.h>

#include <utility>

namespace standin {
namespace {

// The plug-in as its registrar keeps it: the channel whose handler answers.
class ChannelPlugin : public flutter::Plugin {
 public:
  explicit ChannelPlugin(std::unique_ptr<flutter::MethodChannel<flutter::EncodableValue>> channel)
      : channel_(std::move(channel)) {}

 private:
  std::unique_ptr<flutter::MethodChannel<flutter::EncodableValue>> channel_;
};

}  // namespace

void AddChannelPlugin(flutter::PluginRegistrarWindows* registrar, const std::string& channel,
                      flutter::MethodCallHandler<flutter::EncodableValue> handler) {
  auto method_channel = std::make_unique<flutter::MethodChannel<flutter::EncodableValue>>(
      registrar->messenger(), channel, &flutter::StandardMethodCodec::GetInstance());
  method_channel->SetMethodCallHandler(std::move(handler));
  registrar->AddPlugin(std::make_unique<ChannelPlugin>(std::move(method_channel)));
}

const std::string* StringArgument(const flutter::EncodableValue* arguments, const char* name) {
  const auto* map = arguments ? std::get_if<flutter::EncodableMap>(arguments) : nullptr;
  if (!map) return nullptr;
  auto it = map->find(flutter::EncodableValue(std::string(name)));
  // A missing key and a value of another type both give nullptr; otherwise the result points into
  // the map, so it must not outlive arguments.
  return it == map->end() ? nullptr : std::get_if<std::string>(&it->second);
}

}  // namespace standin
