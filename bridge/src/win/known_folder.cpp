#include "known_folder.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace {

// Owns the shell's buffer; frees it once in every case, also when the shell returned none.
class CoTaskMemText {
 public:
  CoTaskMemText() = default;
  CoTaskMemText(const CoTaskMemText&) = delete;
  CoTaskMemText& operator=(const CoTaskMemText&) = delete;
  ~CoTaskMemText() { CoTaskMemFree(text_); }
  wchar_t** out() { return &text_; }
  const wchar_t* get() const { return text_; }

 private:
  wchar_t* text_ = nullptr;
};

}  // namespace

Result<std::u16string> LookUpRoamingAppData() {
  CoTaskMemText folder;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, folder.out());
  if (FAILED(result) || folder.get() == nullptr) {
    return BridgeError("SHGetKnownFolderPath failed (HRESULT=" +
                       std::to_string(static_cast<unsigned long>(result)) + ")");
  }
  return std::u16string(reinterpret_cast<const char16_t*>(folder.get()),
                        static_cast<size_t>(lstrlenW(folder.get())));
}
