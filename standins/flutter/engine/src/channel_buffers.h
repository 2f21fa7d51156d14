#pragma once
// The application's side of the messenger's control channel "dev.flutter/channel-buffers".
// The application keeps a buffer per channel for messages that arrive before its handler is
// set; the native side sizes it (MethodChannel::Resize) and says whether it is expected to
// overflow (SetWarnsOnOverflow). The stand-in buffers nothing itself: it reads each control
// message byte by byte, as the application's side does, and keeps what was set so that tests
// can see it (StandinGetChannelBuffer).

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "slim_lock.h"

namespace standin {

constexpr char kChannelBuffersControlChannel[] = "dev.flutter/channel-buffers";

struct ChannelBufferSetting {
  uint32_t size = 1;             // the application side's default
  bool allows_overflow = false;  // false: it warns when it drops a message
};

// One engine's settings, per channel name; any thread.
class ChannelBuffers {
 public:
  // Applies one control message: the standard method call "resize" [channel name (string),
  // size (int32)] or "overflow" [channel name (string), allowed (bool)]; further list
  // elements are ignored. False, with the reason in *problem, for any other message: nothing
  // changes then.
  bool Apply(const uint8_t* message, size_t size, std::string* problem);

  // What was set for the channel, if anything was.
  std::optional<ChannelBufferSetting> Find(const std::string& channel) const;

 private:
  mutable SlimMutex lock_;
  std::map<std::string, ChannelBufferSetting> settings_;
};

}  // namespace standin
