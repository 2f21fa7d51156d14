// Control messages of the channel buffers, read as the application's side reads them: tag by
// tag, with the short size form only, and the size as an int32.
#include "channel_buffers.h"

#include <cstring>

namespace standin {
namespace {

// Standard codec tags that a control message uses.
constexpr uint8_t kTrue = 1;
constexpr uint8_t kFalse = 2;
constexpr uint8_t kInt32 = 3;
constexpr uint8_t kString = 7;
constexpr uint8_t kList = 12;
// Sizes from here on take more than the one byte that the application's side reads.
constexpr uint8_t kLongSize = 254;

class Reader {
 public:
  Reader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(bytes ? size : 0) {}

  bool Byte(uint8_t* byte) {
    if (at_ >= size_) return false;
    *byte = bytes_[at_++];
    return true;
  }

  bool Expect(uint8_t tag) {
    uint8_t byte = 0;
    return Byte(&byte) && byte == tag;
  }

  // A string value's length (one byte) and bytes, its tag already read.
  bool ShortString(std::string* text) {
    uint8_t length = 0;
    if (!Byte(&length) || length >= kLongSize || size_ - at_ < length) return false;
    text->assign(reinterpret_cast<const char*>(bytes_ + at_), length);
    at_ += length;
    return true;
  }

  bool Uint32(uint32_t* value) {
    if (size_ - at_ < sizeof(*value)) return false;
    std::memcpy(value, bytes_ + at_, sizeof(*value));  // little-endian, as Windows on x64
    at_ += sizeof(*value);
    return true;
  }

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t at_ = 0;
};

// The arguments' start: a list of at least two elements whose first is the channel name.
bool ReadChannelName(Reader* reader, std::string* channel, std::string* problem) {
  uint8_t count = 0;
  if (!reader->Expect(kList) || !reader->Byte(&count) || count < 2) {
    *problem = "the arguments are no list of the channel name and a value";
    return false;
  }
  if (!reader->Expect(kString) || !reader->ShortString(channel)) {
    *problem = "the channel name is no string of fewer than 254 bytes";
    return false;
  }
  return true;
}

}  // namespace

bool ChannelBuffers::Apply(const uint8_t* message, size_t size, std::string* problem) {
  Reader reader(message, size);
  std::string method;
  if (!reader.Expect(kString) || !reader.ShortString(&method)) {
    *problem = "no method call with a name of fewer than 254 bytes";
    return false;
  }
  std::string channel;
  if (method == "resize") {
    uint32_t new_size = 0;
    if (!ReadChannelName(&reader, &channel, problem)) return false;
    if (!reader.Expect(kInt32) || !reader.Uint32(&new_size)) {
      *problem = "the new size is no int32";
      return false;
    }
    std::lock_guard<SlimMutex> hold(lock_);
    settings_[channel].size = new_size;
    return true;
  }
  if (method == "overflow") {
    uint8_t allowed = 0;
    if (!ReadChannelName(&reader, &channel, problem)) return false;
    if (!reader.Byte(&allowed) || (allowed != kTrue && allowed != kFalse)) {
      *problem = "whether overflow is allowed is no bool";
      return false;
    }
    std::lock_guard<SlimMutex> hold(lock_);
    settings_[channel].allows_overflow = allowed == kTrue;
    return true;
  }
  *problem = "unknown method \"" + method + "\"";
  return false;
}

std::optional<ChannelBufferSetting> ChannelBuffers::Find(const std::string& channel) const {
  std::lock_guard<SlimMutex> hold(lock_);
  auto found = settings_.find(channel);
  if (found == settings_.end()) return std::nullopt;
  return found->second;
}

}  // namespace standin
