#pragma once
// Reads and writes single values in the standard binary format:
//   tag byte: 0 null, 1 true, 2 false, 3 int32, 4 int64, 6 float64 (8-aligned), 7 string,
//   8 uint8 list, 9 int32 list (4-aligned), 10 int64 list (8-aligned), 11 float64 list
//   (8-aligned), 12 list, 13 map, 14 float32 list (4-aligned);
//   sizes below 254 in one byte, else 254 + uint16 or 255 + uint32; little-endian;
//   alignment counts from the start of the message and comes after the size.

#include <cstdint>

#include "byte_streams.h"
#include "encodable_value.h"

namespace flutter {

class StandardCodecSerializer {
 public:
  StandardCodecSerializer(const StandardCodecSerializer&) = delete;
  StandardCodecSerializer& operator=(const StandardCodecSerializer&) = delete;
  virtual ~StandardCodecSerializer() = default;

  static const StandardCodecSerializer& GetInstance();

  // Reads one value; on bad bytes the stream is marked failed and a null value yielded.
  EncodableValue ReadValue(ByteStreamReader* stream) const;
  virtual void WriteValue(const EncodableValue& value, ByteStreamWriter* stream) const;

 protected:
  // The standard serializer comes from GetInstance; extensions derive from it.
  StandardCodecSerializer() = default;

  // The value of a tag already read. Unknown tags mark the stream failed.
  virtual EncodableValue ReadValueOfType(uint8_t type, ByteStreamReader* stream) const;
  size_t ReadSize(ByteStreamReader* stream) const;
  void WriteSize(size_t size, ByteStreamWriter* stream) const;
};

}  // namespace flutter
