/*
 * Answers plug-in method channels directly over the C messenger functions. SetPluginMethodHandler
 * registers OnMessage with a ChannelHandler as its user data; each message is then decoded, passed
 * to the handler, and its reply encoded and sent before OnMessage returns. Handlers() owns the
 * entries by messenger and channel name, and the registrar's destruction removes them.
 */
#include "plugin_channel.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "flutter/standard_method_codec.h"

namespace standin {
namespace {

struct ChannelHandler {
  FlutterDesktopPluginRegistrarRef registrar;
  MethodHandler handler;
};

// The handlers of this library, owned until their registrar is destroyed.
std::map<std::pair<FlutterDesktopMessengerRef, std::string>, std::unique_ptr<ChannelHandler>>&
Handlers() {
  static std::map<std::pair<FlutterDesktopMessengerRef, std::string>,
                  std::unique_ptr<ChannelHandler>>
      handlers;
  return handlers;
}

void OnRegistrarDestroyed(FlutterDesktopPluginRegistrarRef registrar) {
  auto& handlers = Handlers();
  for (auto it = handlers.begin(); it != handlers.end();) {
    // erase() yields the next valid iterator, so the loop must not advance again after removing an
    // entry.
    it = it->second->registrar == registrar ? handlers.erase(it) : std::next(it);
  }
}

std::unique_ptr<std::vector<uint8_t>> Encode(const MethodReply& reply) {
  const auto& codec = flutter::StandardMethodCodec::GetInstance();
  switch (reply.kind) {
    case MethodReply::Kind::kSuccess:
      return codec.EncodeSuccessEnvelope(&reply.value);
    case MethodReply::Kind::kError:
      return codec.EncodeErrorEnvelope(reply.code, reply.message,
                                       reply.value.IsNull() ? nullptr : &reply.value);
    case MethodReply::Kind::kNotImplemented:
      break;
  }
  // Null stands for an empty response, which StandardMethodCodec decodes as not implemented.
  return nullptr;
}

void OnMessage(FlutterDesktopMessengerRef messenger, const FlutterDesktopMessage* message,
               void* user_data) {
  const auto* entry = static_cast<const ChannelHandler*>(user_data);
  auto call = flutter::StandardMethodCodec::GetInstance().DecodeMethodCall(message->message,
                                                                          message->message_size);
  // Bytes that do not decode as a method call never reach the handler; the sender gets the empty
  // reply.
  MethodReply reply = call ? entry->handler(*call) : MethodReply::NotImplemented();
  auto bytes = Encode(reply);
  FlutterDesktopMessengerSendResponse(messenger, message->response_handle,
                                      bytes ? bytes->data() : nullptr, bytes ? bytes->size() : 0);
}

}  // namespace

MethodReply MethodReply::Success(flutter::EncodableValue value) {
  MethodReply reply;
  reply.kind = Kind::kSuccess;
  reply.value = std::move(value);
  return reply;
}

MethodReply MethodReply::Error(std::string code, std::string message) {
  MethodReply reply;
  reply.kind = Kind::kError;
  reply.code = std::move(code);
  reply.message = std::move(message);
  return reply;
}

MethodReply MethodReply::NotImplemented() { return MethodReply{}; }

void SetPluginMethodHandler(FlutterDesktopPluginRegistrarRef registrar, const std::string& channel,
                            MethodHandler handler) {
  FlutterDesktopMessengerRef messenger = FlutterDesktopPluginRegistrarGetMessenger(registrar);
  if (!messenger) return;
  // On the heap, so the address given to the messenger below stays the same when ownership moves
  // into the map.
  auto entry = std::make_unique<ChannelHandler>(ChannelHandler{registrar, std::move(handler)});
  FlutterDesktopMessengerSetCallback(messenger, channel.c_str(), OnMessage, entry.get());
  // Runs after the callback already points at the new entry: setting the same channel again frees
  // the old entry here, when the messenger has been given its replacement.
  Handlers()[{messenger, channel}] = std::move(entry);
  FlutterDesktopPluginRegistrarSetDestructionHandler(registrar, OnRegistrarDestroyed);
}

const std::string* StringArgument(const flutter::EncodableValue* arguments, const char* name) {
  const auto* map = arguments ? std::get_if<flutter::EncodableMap>(arguments) : nullptr;
  if (!map) return nullptr;
  auto it = map->find(flutter::EncodableValue(std::string(name)));
  // Points into the map, so it is valid only as long as arguments is; a value that is not a string
  // also gives nullptr.
  return it == map->end() ? nullptr : std::get_if<std::string>(&it->second);
}

}  // namespace standin
