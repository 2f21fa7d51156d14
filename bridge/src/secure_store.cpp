#include "secure_store.h"

#include "store_plaintext.h"

namespace {

// Wipes a text in place when it goes out of scope, on every path; the text is never moved or
// copied meanwhile. The writes go through a volatile pointer so that the compiler cannot drop
// them as dead stores.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& text) : text_(text) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() {
    volatile char* bytes = text_.data();
    for (std::size_t i = 0; i < text_.size(); ++i) bytes[i] = 0;
  }

 private:
  std::string& text_;
};

}  // namespace

Result<std::string> ReadSecureStoreToken(const Environment& env, std::string_view key,
                                         const SecureStoreSystem& system) {
  auto path = ResolveSecureStorePath(env, system.roaming_folder);
  if (!path) return path.error();

  auto blob = system.read_file(path.value(), kMaxStoreFileBytes);
  if (!blob) return blob.error().Wrap("read " + PathForDisplay(path.value()));

  auto plaintext = system.unprotect(blob.value());
  if (!plaintext) {
    return plaintext.error().Wrap("CryptUnprotectData on " + PathForDisplay(path.value()));
  }
  const WipeOnExit wipe(plaintext.value());
  return TokenFromStorePlaintext(plaintext.value(), key);
}
