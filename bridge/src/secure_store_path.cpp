/*
 * Picks the store file's path, taking the override first and the roaming folder second.
 */
#include "secure_store_path.h"

#include "unicode_text.h"

std::string PathForDisplay(std::u16string_view path) { return Utf16ToUtf8Lossy(path); }

Result<std::u16string> ResolveSecureStorePath(const Environment& env,
                                              const RoamingFolderLookup& roaming_folder) {
  // The conversion only tests the override; its UTF-8 result is dropped and the original units are
  // returned.
  if (auto override_path = env.Get(u"VEMBRA_SECURE_STORE_PATH");
      override_path && Utf16ToUtf8(*override_path)) {
    return std::move(*override_path);
  }
  auto folder = roaming_folder();
  // The lookup's own error is replaced by this text.
  if (!folder) return BridgeError("cannot resolve %APPDATA%");
  return folder.value() + u"\\Pellumar LLC\\Vembra Notes\\flutter_secure_storage.dat";
}
