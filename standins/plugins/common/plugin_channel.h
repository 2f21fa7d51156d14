#pragma once
// A method channel of a plug-in, over the engine's C messenger and the standard codec.
// Handlers answer at once, by returning the reply.

#include <functional>
#include <string>

#include "flutter/encodable_value.h"
#include "flutter/method_call.h"
#include "flutter_plugin_registrar.h"

namespace standin {

struct MethodReply {
  enum class Kind { kSuccess, kError, kNotImplemented } kind = Kind::kNotImplemented;
  flutter::EncodableValue value;  // success value, or error details
  std::string code;
  std::string message;

  static MethodReply Success(flutter::EncodableValue value = {});
  static MethodReply Error(std::string code, std::string message);
  static MethodReply NotImplemented();
};

using MethodHandler =
    std::function<MethodReply(const flutter::MethodCall<flutter::EncodableValue>& call)>;

// Answers `channel` on the registrar's messenger until the engine ends (or the registrar is
// destroyed). Undecodable messages are answered as not implemented.
void SetPluginMethodHandler(FlutterDesktopPluginRegistrarRef registrar, const std::string& channel,
                            MethodHandler handler);

// The string member `name` of a map argument, or nullptr.
const std::string* StringArgument(const flutter::EncodableValue* arguments, const char* name);

}  // namespace standin
