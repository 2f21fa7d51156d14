#pragma once
// The token source of the secure-store switch: the application's store file, protected as a
// whole for the current user. The order of the steps and their messages live here; what
// only the system can do (the folder lookup, reading the file, unprotecting its bytes) comes
// from the caller, so that this logic is free of any platform header.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "bridge_error.h"
#include "environment.h"
#include "secure_store_path.h"

// The unprotect call counts its input in 32 bits; a longer file cannot be a store.
inline constexpr std::uint64_t kMaxStoreFileBytes = 0xFFFFFFFFu;

struct SecureStoreSystem {
  RoamingFolderLookup roaming_folder;
  // The whole file at a path, refused beyond a size; its error is the OS error text.
  std::function<Result<std::string>(const std::u16string& path, std::uint64_t max_bytes)> read_file;
  // The plaintext of a protected blob; its error is the message of the unprotect step.
  std::function<Result<std::string>(std::string_view blob)> unprotect;
};

// The string stored under `key` in the store file that the environment selects. The
// plaintext is wiped before its memory is given back, on every path.
Result<std::string> ReadSecureStoreToken(const Environment& env, std::string_view key,
                                         const SecureStoreSystem& system);
