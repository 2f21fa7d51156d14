#pragma once
// Unprotects a blob made by the data-protection API for the current user.

#include <string>
#include <string_view>

#include "../bridge_error.h"

// The plaintext of `blob`, unprotected without entropy, prompt or flags.
Result<std::string> UnprotectBlob(std::string_view blob);
