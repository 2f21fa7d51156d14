#pragma once
// The two byte streams the relay holds: standard input and standard output.

#include <cstddef>
#include <string_view>

#include "bridge_error.h"

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `capacity` bytes into `buffer`; 0 at the end of input.
  virtual Result<std::size_t> Read(char* buffer, std::size_t capacity) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual Status Write(std::string_view bytes) = 0;
  virtual Status Flush() = 0;
};
