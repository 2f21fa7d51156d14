#include "binary_messenger_impl.h"

#include <iostream>
#include <memory>
#include <utility>

namespace flutter {
namespace {

// C callback of one channel: user_data is the handler kept in the messenger's map.
void ForwardToHandler(FlutterDesktopMessengerRef messenger, const FlutterDesktopMessage* message,
                      void* user_data) {
  // A copy, so a handler may replace itself while it runs.
  BinaryMessageHandler handler = *static_cast<BinaryMessageHandler*>(user_data);
  const FlutterDesktopMessageResponseHandle* response_handle = message->response_handle;
  BinaryReply reply = [messenger, response_handle](const uint8_t* reply_bytes,
                                                   size_t reply_size) {
    FlutterDesktopMessengerSendResponse(messenger, response_handle, reply_bytes, reply_size);
  };
  handler(message->message, message->message_size, std::move(reply));
}

// C reply of Send: user_data is a heap copy of the BinaryReply, used once.
void ForwardReply(const uint8_t* data, size_t data_size, void* user_data) {
  std::unique_ptr<BinaryReply> reply(static_cast<BinaryReply*>(user_data));
  (*reply)(data, data_size);
}

}  // namespace

BinaryMessengerImpl::BinaryMessengerImpl(FlutterDesktopMessengerRef core_messenger)
    : messenger_(core_messenger) {}

BinaryMessengerImpl::~BinaryMessengerImpl() {
  if (!messenger_) return;
  for (const auto& [channel, handler] : handlers_) {
    FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(), nullptr, nullptr);
  }
}

void BinaryMessengerImpl::Send(const std::string& channel, const uint8_t* message,
                               size_t message_size, BinaryReply reply) const {
  if (!messenger_) {
    std::cerr << "Message on channel " << channel << " dropped: the engine has ended." << std::endl;
    return;
  }
  if (!reply) {
    FlutterDesktopMessengerSend(messenger_, channel.c_str(), message, message_size);
    return;
  }
  auto* heap_reply = new BinaryReply(std::move(reply));
  if (!FlutterDesktopMessengerSendWithReply(messenger_, channel.c_str(), message, message_size,
                                            ForwardReply, heap_reply)) {
    delete heap_reply;
  }
}

void BinaryMessengerImpl::SetMessageHandler(const std::string& channel,
                                            BinaryMessageHandler handler) {
  if (!handler) {
    handlers_.erase(channel);
    if (messenger_) FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(), nullptr, nullptr);
    return;
  }
  BinaryMessageHandler& kept = handlers_[channel];
  kept = std::move(handler);
  if (messenger_) {
    FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(), ForwardToHandler, &kept);
  }
}

}  // namespace flutter
