#pragma once
// The token source of the secure-store switch: the application's DPAPI-protected store.

#include <string>
#include <string_view>

#include "bridge_error.h"
#include "environment.h"

// The string stored under `key` in the store file that the environment selects.
Result<std::string> ReadSecureStoreToken(const Environment& env, std::string_view key);
