#pragma once
// Unprotects a blob made by the data-protection API for the current user.

#include <windows.h>
#include <dpapi.h>

#include <string>
#include <string_view>

#include "../bridge_error.h"

using UnprotectFunction = decltype(&CryptUnprotectData);

// The plaintext of `blob`, unprotected without entropy, prompt or flags. Tests may pass
// their own `unprotect` to reach answers the real one never gives.
Result<std::string> UnprotectBlob(std::string_view blob,
                                  UnprotectFunction unprotect = &CryptUnprotectData);
