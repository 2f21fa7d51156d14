/*
 * Bundles folder lookup, file read and unprotecting into one SecureStoreSystem.
 */
#include "win/windows_secure_store.h"

#include "win/file_read.h"
#include "win/known_folder.h"
#include "win/unprotect_blob.h"

SecureStoreSystem WindowsSecureStoreSystem() {
  // The lambda supplies UnprotectBlob's default argument, which a function pointer would lose.
  return {LookUpRoamingAppData, ReadWholeFile,
          [](std::string_view blob) { return UnprotectBlob(blob); }};
}
