#pragma once
// The secure store on disk: one DPAPI blob (current user, no entropy) whose plaintext is a
// UTF-8 JSON object mapping keys to string values.

#include <filesystem>
#include <optional>
#include <string>

namespace standin {

// "%APPDATA%\Pellumar LLC\Vembra Notes\flutter_secure_storage.dat", or nothing when the
// roaming application-data folder cannot be resolved.
std::optional<std::filesystem::path> DefaultSecureStorePath();

// Writes `value` under `key`, keeping every other member. Creates the file and its folders
// when they are missing. An existing file that cannot be read, unprotected or parsed as a
// JSON object is left untouched and the write fails: the store is never silently replaced.
// Returns an empty string on success, otherwise what went wrong.
std::string WriteSecureStoreValue(const std::filesystem::path& path, const std::string& key,
                                  const std::string& value);

// The decrypted JSON text of the store, or nothing when it is missing or unreadable.
std::optional<std::string> ReadSecureStorePlaintext(const std::filesystem::path& path,
                                                    std::string* error = nullptr);

}  // namespace standin
