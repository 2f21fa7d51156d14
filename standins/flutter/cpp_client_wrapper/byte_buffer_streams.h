/*
 * Reads and writes a message's raw bytes behind the stream interfaces that the codec uses. The
 * reader borrows its bytes and moves one position forward through them, while the writer grows a
 * vector that its caller owns, so the memory must outlive the stream in both cases.
 */
#pragma once
// Byte streams over a buffer in memory.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "include/flutter/byte_streams.h"

namespace flutter {

class ByteBufferStreamReader : public ByteStreamReader {
 public:
  explicit ByteBufferStreamReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

  uint8_t ReadByte() override {
    uint8_t byte = 0;
    ReadBytes(&byte, 1);
    return byte;
  }
  void ReadBytes(uint8_t* buffer, size_t length) override {
    // location_ never passes size_, so the subtraction cannot wrap, whereas location_ + length
    // could. With 2 bytes left, a read of 4 yields four zeros, not a partial value.
    if (length > size_ - location_) {
      MarkFailed();
      location_ = size_;
      std::memset(buffer, 0, length);
      return;
    }
    if (length > 0) std::memcpy(buffer, bytes_ + location_, length);
    location_ += length;
  }
  void ReadAlignment(uint8_t alignment) override {
    // At location 5 with alignment 8 this is (8 - 5) % 8 = 3; at location 8 the outer modulo turns
    // 8 into 0. alignment must not be zero.
    size_t pad = (alignment - location_ % alignment) % alignment;
    if (pad > size_ - location_) {
      MarkFailed();
      location_ = size_;
      return;
    }
    location_ += pad;
  }
  // What is left of the buffer (the codec refuses bytes after a message's value).
  size_t BytesRemaining() const { return size_ - location_; }

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t location_ = 0;
};

class ByteBufferStreamWriter : public ByteStreamWriter {
 public:
  // Appends to buffer; alignment counts from the buffer's start.
  explicit ByteBufferStreamWriter(std::vector<uint8_t>* buffer) : buffer_(buffer) {}

  void WriteByte(uint8_t byte) override { buffer_->push_back(byte); }
  void WriteBytes(const uint8_t* bytes, size_t length) override {
    buffer_->insert(buffer_->end(), bytes, bytes + length);
  }
  void WriteAlignment(uint8_t alignment) override {
    size_t pad = (alignment - buffer_->size() % alignment) % alignment;
    buffer_->insert(buffer_->end(), pad, 0);
  }

 private:
  std::vector<uint8_t>* buffer_;
};

}  // namespace flutter
