#pragma once
// The secure store's plaintext: UTF-8 text holding one JSON object whose members map keys
// to values. Free of Windows so that it is tested and fuzzed anywhere.

#include <string>
#include <string_view>

#include "bridge_error.h"

// The string stored under `key` (matched byte for byte) in the store's plaintext. The
// failures carry the messages of the reader's chain: not UTF-8, not one JSON object, key
// missing, or key not holding a string.
Result<std::string> TokenFromStorePlaintext(std::string_view plaintext, std::string_view key);
