#include "known_folder.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>

namespace {

struct CoTaskMemDeleter {
  void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};
using CoTaskMemText = std::unique_ptr<wchar_t, CoTaskMemDeleter>;

}  // namespace

Result<std::u16string> LookUpRoamingAppData() {
  wchar_t* raw = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw);
  // The shell hands out a buffer to free even when it fails.
  const CoTaskMemText folder(raw);
  if (FAILED(result) || !folder) {
    return BridgeError("SHGetKnownFolderPath failed (HRESULT=" +
                       std::to_string(static_cast<unsigned long>(result)) + ")");
  }
  return std::u16string(reinterpret_cast<const char16_t*>(folder.get()),
                        static_cast<size_t>(lstrlenW(folder.get())));
}
