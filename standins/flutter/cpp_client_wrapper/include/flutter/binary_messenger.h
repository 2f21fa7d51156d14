#pragma once
// Sends binary messages to the application and receives its messages, per channel name.

#include <cstdint>
#include <functional>
#include <string>

namespace flutter {

// Answer to a message (null/0: not implemented or no handler).
typedef std::function<void(const uint8_t* reply, size_t reply_size)> BinaryReply;

// Handles a message from the application; reply must be called once.
typedef std::function<void(const uint8_t* message, size_t message_size, BinaryReply reply)>
    BinaryMessageHandler;

class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;

  // Sends a message to the application's side of channel; reply (if any) gets its answer.
  virtual void Send(const std::string& channel, const uint8_t* message, size_t message_size,
                    BinaryReply reply = nullptr) const = 0;

  // Sets (an empty handler removes) the handler of channel. A handler stays set until it
  // is replaced or the engine ends.
  virtual void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace flutter
