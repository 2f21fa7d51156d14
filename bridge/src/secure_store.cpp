#include "secure_store.h"

#include <windows.h>

#include <cstdint>
#include <limits>

#include "store_plaintext.h"
#include "win/dpapi.h"
#include "win/file_read.h"
#include "win/known_folder.h"

namespace {

// CryptUnprotectData counts its input in 32 bits; a longer file cannot be a store.
constexpr uint64_t kMaxStoreFileBytes = std::numeric_limits<DWORD>::max();

// Holds plaintext and wipes it when it goes out of scope, on every path.
class WipedText {
 public:
  explicit WipedText(std::string text) : text_(std::move(text)) {}
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  ~WipedText() { SecureZeroMemory(text_.data(), text_.size()); }
  std::string_view view() const { return text_; }

 private:
  std::string text_;
};

}  // namespace

Result<std::string> ReadSecureStoreToken(const Environment& env, std::string_view key,
                                         const RoamingFolderLookup& roaming_folder) {
  auto path = ResolveSecureStorePath(env, roaming_folder);
  if (!path) return path.error();

  auto blob = ReadWholeFile(path.value(), kMaxStoreFileBytes);
  if (!blob) return blob.error().Wrap("read " + PathForDisplay(path.value()));

  auto plaintext = UnprotectBlob(blob.value());
  if (!plaintext) {
    return plaintext.error().Wrap("CryptUnprotectData on " + PathForDisplay(path.value()));
  }
  const WipedText text(std::move(plaintext).value());
  return TokenFromStorePlaintext(text.view(), key);
}

Result<std::string> ReadSecureStoreToken(const Environment& env, std::string_view key) {
  return ReadSecureStoreToken(env, key, LookUpRoamingAppData);
}
