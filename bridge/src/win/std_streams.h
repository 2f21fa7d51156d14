#pragma once
// Standard input and output as raw byte streams: binary mode, no translation of line ends.

#include "byte_stream.h"

// Puts the C runtime's standard streams into binary mode; call once, first thing.
void UseBinaryStandardStreams();

class StandardInput final : public ByteSource {
 public:
  Result<std::size_t> Read(char* buffer, std::size_t capacity) override;
};

class StandardOutput final : public ByteSink {
 public:
  Status Write(std::string_view bytes) override;
  Status Flush() override;
};
