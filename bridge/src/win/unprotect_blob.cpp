/*
 * Runs a blob through the given unprotect function and returns the plaintext as a string, or a
 * bridge error.
 */
#include "win/unprotect_blob.h"

#include <cstdint>
#include <limits>

#include "win32/owners.h"

Result<std::string> UnprotectBlob(std::string_view blob, UnprotectFunction unprotect) {
  // DATA_BLOB holds its size in a DWORD: without this check, 4 GiB plus 1 byte would be passed as
  // 1 byte.
  if (blob.size() > std::numeric_limits<DWORD>::max()) {
    return BridgeError("blob of " + std::to_string(blob.size()) +
                       " bytes is too large for CryptUnprotectData");
  }
  DATA_BLOB input{static_cast<DWORD>(blob.size()),
                  reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()))};
  DATA_BLOB output{};
  if (!unprotect(&input, nullptr, nullptr, nullptr, nullptr, 0, &output)) {
    // Read before the message is built, since later calls may overwrite it.
    const DWORD code = GetLastError();
    return BridgeError("CryptUnprotectData failed (LastError=" + std::to_string(code) + ")");
  }
  if (output.pbData == nullptr) return BridgeError("CryptUnprotectData returned null buffer");
  // The system's plaintext buffer is wiped before it goes back to the heap.
  const win32::OwnedWipedLocalMemory<BYTE> plaintext =
      win32::OwnWipedLocalMemory(output.pbData, output.cbData);
  // Copied by length, so NUL bytes in the plaintext survive.
  return std::string(reinterpret_cast<const char*>(plaintext.get()), output.cbData);
}
