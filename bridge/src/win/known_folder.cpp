#include "known_folder.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "win/os_error_text.h"
#include "win32/owners.h"

Result<std::u16string> LookUpRoamingAppData() {
  // The shell's buffer is freed once in every case, also when the call failed.
  win32::OwnedCoTaskMemory<wchar_t> folder;
  const HRESULT result =
      SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, win32::OutParam(folder));
  if (FAILED(result) || !folder) {
    return BridgeError("SHGetKnownFolderPath failed: " + HresultText(result));
  }
  return std::u16string(reinterpret_cast<const char16_t*>(folder.get()),
                        static_cast<size_t>(lstrlenW(folder.get())));
}
