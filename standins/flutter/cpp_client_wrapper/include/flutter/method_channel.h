#pragma once
// A named channel of method calls on a binary messenger, with a method codec.
//
// The handler set here is kept by the messenger, not by the channel object: it stays
// registered after the channel object is released, until the engine ends. A message that
// does not decode as a method call never reaches the handler; it is answered with not
// implemented (an empty reply).

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "basic_message_channel.h"
#include "binary_messenger.h"
#include "engine_method_result.h"
#include "method_call.h"
#include "method_codec.h"
#include "method_result.h"

namespace flutter {

class EncodableValue;

template <typename T>
using MethodCallHandler =
    std::function<void(const MethodCall<T>& call, std::unique_ptr<MethodResult<T>> result)>;

template <typename T = EncodableValue>
class MethodChannel {
 public:
  // messenger and codec must outlive the channel (the codec: as long as its handler is set).
  MethodChannel(BinaryMessenger* messenger, const std::string& name,
                const MethodCodec<T>* codec)
      : messenger_(messenger), name_(name), codec_(codec) {}
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;
  ~MethodChannel() = default;

  // Calls a method on the application's side (arguments may be null); result (if any) gets
  // the answer, and an answer that does not decode as not implemented.
  void InvokeMethod(const std::string& method, std::unique_ptr<T> arguments,
                    std::unique_ptr<MethodResult<T>> result = nullptr) {
    MethodCall<T> call(method, std::move(arguments));
    std::unique_ptr<std::vector<uint8_t>> message = codec_->EncodeMethodCall(call);
    if (!result) {
      messenger_->Send(name_, message->data(), message->size(), nullptr);
      return;
    }
    // std::function must be copyable: share the one-shot result.
    std::shared_ptr<MethodResult<T>> shared_result(std::move(result));
    const MethodCodec<T>* codec = codec_;
    std::string channel = name_;
    BinaryReply on_reply = [shared_result, codec, channel](const uint8_t* reply,
                                                           size_t reply_size) {
      if (reply_size == 0) {
        shared_result->NotImplemented();
        return;
      }
      if (!codec->DecodeAndProcessResponseEnvelope(reply, reply_size, shared_result.get())) {
        std::cerr << "Unable to decode the answer to a method call on channel " << channel
                  << std::endl;
        shared_result->NotImplemented();
      }
    };
    messenger_->Send(name_, message->data(), message->size(), std::move(on_reply));
  }

  // Sets (an empty handler removes) the method-call handler.
  void SetMethodCallHandler(MethodCallHandler<T> handler) const {
    if (!handler) {
      messenger_->SetMessageHandler(name_, nullptr);
      return;
    }
    const MethodCodec<T>* codec = codec_;
    std::string channel = name_;
    BinaryMessageHandler binary_handler = [handler, codec, channel](const uint8_t* message,
                                                                    size_t message_size,
                                                                    BinaryReply reply) {
      auto result = std::make_unique<EngineMethodResult<T>>(std::move(reply), codec);
      std::unique_ptr<MethodCall<T>> method_call = codec->DecodeMethodCall(message, message_size);
      if (!method_call) {
        std::cerr << "Unable to decode a method call on channel " << channel << std::endl;
        result->NotImplemented();
        return;
      }
      handler(*method_call, std::move(result));
    };
    messenger_->SetMessageHandler(name_, std::move(binary_handler));
  }

  // See internal::ResizeChannel (basic_message_channel.h).
  void Resize(int new_size) { internal::ResizeChannel(messenger_, name_, new_size); }

  // See internal::SetChannelWarnsOnOverflow (basic_message_channel.h).
  void SetWarnsOnOverflow(bool warns) {
    internal::SetChannelWarnsOnOverflow(messenger_, name_, warns);
  }

 private:
  BinaryMessenger* messenger_;
  std::string name_;
  const MethodCodec<T>* codec_;
};

}  // namespace flutter
