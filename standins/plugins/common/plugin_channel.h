#pragma once
// A plug-in's method channel with the standard codec, kept by the plug-in's registrar.

#include <flutter/encodable_value.h>
#include <flutter/method_channel.h>
#include <flutter/plugin_registrar_windows.h>

#include <memory>
#include <string>

namespace standin {

using MethodCall = flutter::MethodCall<flutter::EncodableValue>;
using MethodResult = std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>>;

// Answers `channel` on the registrar's messenger for as long as the registrar lives (until
// its engine ends). Messages that are no method call are answered as not implemented.
void AddChannelPlugin(flutter::PluginRegistrarWindows* registrar, const std::string& channel,
                      flutter::MethodCallHandler<flutter::EncodableValue> handler);

// The string member `name` of a map argument, or nullptr.
const std::string* StringArgument(const flutter::EncodableValue* arguments, const char* name);

}  // namespace standin
