/*
 * Passes a blob to the given unprotect function, copies the plaintext into a string and wipes the
 * system's buffer. The returned copy is the caller's to wipe.
 */
#include "dpapi.h"

#include <cstdint>
#include <limits>
#include <memory>

namespace {

// Wipes the system's plaintext buffer before it goes back to the heap.
struct LocalPlaintextDeleter {
  // Kept in the deleter because the pointer alone does not tell how many bytes to wipe.
  DWORD size;
  void operator()(BYTE* data) const {
    SecureZeroMemory(data, size);
    LocalFree(data);
  }
};

}  // namespace

Result<std::string> UnprotectBlob(std::string_view blob, UnprotectFunction unprotect) {
  // Checked before the cast below, which would otherwise cut the size to its low 32 bits.
  if (blob.size() > std::numeric_limits<DWORD>::max()) {
    return BridgeError("blob of " + std::to_string(blob.size()) +
                       " bytes is too large for CryptUnprotectData");
  }
  DATA_BLOB input{static_cast<DWORD>(blob.size()),
                  reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()))};
  DATA_BLOB output{};
  if (!unprotect(&input, nullptr, nullptr, nullptr, nullptr, 0, &output)) {
    // Read first, since building the message could change the thread's last error.
    const DWORD code = GetLastError();
    return BridgeError("CryptUnprotectData failed (LastError=" + std::to_string(code) + ")");
  }
  if (output.pbData == nullptr) return BridgeError("CryptUnprotectData returned null buffer");
  // Owned before the copy, so the buffer is wiped and freed even if the string's allocation
  // throws.
  const std::unique_ptr<BYTE, LocalPlaintextDeleter> plaintext(output.pbData,
                                                               LocalPlaintextDeleter{output.cbData});
  return std::string(reinterpret_cast<const char*>(plaintext.get()), output.cbData);
}
