#pragma once
// A named channel of plain messages (no method calls) on a binary messenger, with a message
// codec; and the control messages that set up a channel's buffer on the application's side.
//
// As with MethodChannel, the handler is kept by the messenger, not by the channel object: it
// stays registered after the channel object is released, until the engine ends or an empty
// handler replaces it.

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binary_messenger.h"
#include "message_codec.h"

namespace flutter {

namespace internal {

// The application's side keeps a buffer per channel for messages that arrive before its
// handler is set. These two send, on the messenger's control channel
// "dev.flutter/channel-buffers", the standard method calls that set such a buffer up:
// "resize" [channel name, new size (int32)] and "overflow" [channel name, whether overflow is
// expected (bool)].

// Lets the buffer of channel `name` hold new_size messages.
void ResizeChannel(BinaryMessenger* messenger, std::string name, int new_size);

// Whether the application's side warns when the buffer of channel `name` overflows and drops
// a message (false: the channel is expected to overflow).
void SetChannelWarnsOnOverflow(BinaryMessenger* messenger, std::string name, bool warns);

}  // namespace internal

class EncodableValue;

// Answers one message; called exactly once per message.
template <typename T>
using MessageReply = std::function<void(const T& reply)>;

// Handles a message from the application.
template <typename T>
using MessageHandler = std::function<void(const T& message, const MessageReply<T>& reply)>;

template <typename T = EncodableValue>
class BasicMessageChannel {
 public:
  // messenger and codec must outlive the channel (the codec: as long as its handler is set).
  BasicMessageChannel(BinaryMessenger* messenger, const std::string& name,
                      const MessageCodec<T>* codec)
      : messenger_(messenger), name_(name), codec_(codec) {}
  ~BasicMessageChannel() = default;
  BasicMessageChannel(const BasicMessageChannel&) = delete;
  BasicMessageChannel& operator=(const BasicMessageChannel&) = delete;

  // Sends a message to the application's side of the channel, without waiting for an answer.
  void Send(const T& message) {
    std::unique_ptr<std::vector<uint8_t>> bytes = codec_->EncodeMessage(message);
    messenger_->Send(name_, bytes->data(), bytes->size());
  }

  // Sends a message; reply gets the answer's bytes (decode them with the channel's codec;
  // empty: nobody handled it).
  void Send(const T& message, BinaryReply reply) {
    std::unique_ptr<std::vector<uint8_t>> bytes = codec_->EncodeMessage(message);
    messenger_->Send(name_, bytes->data(), bytes->size(), std::move(reply));
  }

  // Sets (an empty handler removes) the handler of the channel's messages. A message that
  // does not decode never reaches it and gets an empty answer.
  void SetMessageHandler(const MessageHandler<T>& handler) const {
    if (!handler) {
      messenger_->SetMessageHandler(name_, nullptr);
      return;
    }
    const MessageCodec<T>* codec = codec_;
    std::string channel = name_;
    BinaryMessageHandler binary_handler = [handler, codec, channel](const uint8_t* message,
                                                                    size_t message_size,
                                                                    BinaryReply reply) {
      std::unique_ptr<T> decoded = codec->DecodeMessage(message, message_size);
      if (!decoded) {
        std::cerr << "Unable to decode a message on channel " << channel << std::endl;
        reply(nullptr, 0);
        return;
      }
      MessageReply<T> encoded_reply = [reply, codec](const T& answer) {
        std::unique_ptr<std::vector<uint8_t>> bytes = codec->EncodeMessage(answer);
        reply(bytes->data(), bytes->size());
      };
      handler(*decoded, std::move(encoded_reply));
    };
    messenger_->SetMessageHandler(name_, std::move(binary_handler));
  }

  // See internal::ResizeChannel.
  void Resize(int new_size) { internal::ResizeChannel(messenger_, name_, new_size); }

  // See internal::SetChannelWarnsOnOverflow.
  void SetWarnsOnOverflow(bool warns) {
    internal::SetChannelWarnsOnOverflow(messenger_, name_, warns);
  }

 private:
  BinaryMessenger* messenger_;
  std::string name_;
  const MessageCodec<T>* codec_;
};

}  // namespace flutter
