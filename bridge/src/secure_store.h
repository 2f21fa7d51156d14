#pragma once
// The token source of the secure-store switch: the application's DPAPI-protected store.

#include <string>
#include <string_view>

#include "bridge_error.h"
#include "environment.h"
#include "secure_store_path.h"

// The string stored under `key` in the store file that the environment selects.
Result<std::string> ReadSecureStoreToken(const Environment& env, std::string_view key);

// The same, with the roaming-folder lookup supplied by the caller (tests count and fail it).
Result<std::string> ReadSecureStoreToken(const Environment& env, std::string_view key,
                                         const RoamingFolderLookup& roaming_folder);
