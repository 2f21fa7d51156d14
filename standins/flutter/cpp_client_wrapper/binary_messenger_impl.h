#pragma once
// The BinaryMessenger of an engine, over the engine library's C messenger. It keeps the
// handlers, so they live as long as the engine object, not as long as any channel object.
// Released while its engine still runs, it removes its handlers from the engine.

#include <flutter_messenger.h>

#include <map>
#include <memory>
#include <string>

#include "include/flutter/binary_messenger.h"

namespace flutter {

class BinaryMessengerImpl : public BinaryMessenger {
 public:
  explicit BinaryMessengerImpl(FlutterDesktopMessengerRef core_messenger);
  ~BinaryMessengerImpl() override;
  BinaryMessengerImpl(const BinaryMessengerImpl&) = delete;
  BinaryMessengerImpl& operator=(const BinaryMessengerImpl&) = delete;

  void Send(const std::string& channel, const uint8_t* message, size_t message_size,
            BinaryReply reply = nullptr) const override;
  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

  FlutterDesktopMessengerRef core_messenger() const { return messenger_; }

  // The engine has ended: from now on nothing is sent to or unregistered from it.
  void ForgetCoreMessenger() { messenger_ = nullptr; }

 private:
  FlutterDesktopMessengerRef messenger_;
  // Node addresses are stable: the C messenger holds a pointer to each entry. Shared, so that
  // a handler that replaces or removes itself while it runs lives until it returns.
  std::map<std::string, std::shared_ptr<BinaryMessageHandler>> handlers_;
};

}  // namespace flutter
