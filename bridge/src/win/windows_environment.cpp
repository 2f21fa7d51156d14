#include "win/windows_environment.h"

#include <windows.h>

#include <string>

std::optional<std::u16string> WindowsEnvironment::Get(std::u16string_view name) const {
  const std::wstring wide_name(name.begin(), name.end());
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      // An empty value is set; only "not found" means unset.
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::u16string();
    }
    if (length < value.size()) {
      return std::u16string(reinterpret_cast<const char16_t*>(value.data()), length);
    }
    value.resize(length);  // `length` includes the terminating NUL here
  }
}
