/*
 * Draws 32 bytes from the system generator and writes each as two hex digits, high half first,
 * giving 64 characters: the byte 0x3f becomes "3f".
 */
#include "random_token.h"

#include <windows.h>
#include <bcrypt.h>

#include <array>

namespace standin {

std::string MakeRandomToken() {
  std::array<unsigned char, 32> bytes{};
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 15]);
  }
  return token;
}

}  // namespace standin
