#pragma once
// Reads a whole file, addressed by a wide path that may hold any UTF-16 units.

#include <cstdint>
#include <string>

#include "../bridge_error.h"

// The file's bytes, or the operating system's error as "{description} (os error {code})".
// A file longer than `max_bytes` fails without being read.
Result<std::string> ReadWholeFile(const std::u16string& path, uint64_t max_bytes);
