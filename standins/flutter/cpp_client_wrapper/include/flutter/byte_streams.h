#pragma once
// Byte streams that the standard codec reads values from and writes values to.

#include <cstdint>
#include <cstring>

namespace flutter {

class ByteStreamReader {
 public:
  virtual ~ByteStreamReader() = default;

  virtual uint8_t ReadByte() = 0;
  virtual void ReadBytes(uint8_t* buffer, size_t length) = 0;
  // Skips the padding up to the next multiple of alignment (from the start of the message).
  virtual void ReadAlignment(uint8_t alignment) = 0;

  int32_t ReadInt32() { return ReadPlain<int32_t>(); }
  int64_t ReadInt64() { return ReadPlain<int64_t>(); }
  double ReadDouble() { return ReadPlain<double>(); }

  // A read past the end or an unknown value makes the whole message undecodable; reads after
  // that yield zeros.
  void MarkFailed() { failed_ = true; }
  bool failed() const { return failed_; }

 private:
  template <typename V>
  V ReadPlain() {
    uint8_t bytes[sizeof(V)] = {};
    ReadBytes(bytes, sizeof(V));
    V value;
    std::memcpy(&value, bytes, sizeof(V));  // little-endian, as Windows on x64
    return value;
  }

  bool failed_ = false;
};

class ByteStreamWriter {
 public:
  virtual ~ByteStreamWriter() = default;

  virtual void WriteByte(uint8_t byte) = 0;
  virtual void WriteBytes(const uint8_t* bytes, size_t length) = 0;
  // Writes zero bytes up to the next multiple of alignment (from the start of the message).
  virtual void WriteAlignment(uint8_t alignment) = 0;

  void WriteInt32(int32_t value) { WritePlain(value); }
  void WriteInt64(int64_t value) { WritePlain(value); }
  void WriteDouble(double value) { WritePlain(value); }

 private:
  template <typename V>
  void WritePlain(V value) {
    uint8_t bytes[sizeof(V)];
    std::memcpy(bytes, &value, sizeof(V));
    WriteBytes(bytes, sizeof(V));
  }
};

}  // namespace flutter
