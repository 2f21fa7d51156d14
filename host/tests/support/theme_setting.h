#pragma once
// Gives this process a private HKEY_CURRENT_USER, so that tests can set the app theme value
// without touching the user's real setting or other tests running at the same time.

#include <windows.h>

#include <string>

class PrivateCurrentUser {
 public:
  PrivateCurrentUser() {
    root_path = L"Software\\VembraHostTests\\" + std::to_wstring(::GetCurrentProcessId());
    ::RegCreateKeyExW(HKEY_CURRENT_USER, root_path.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &root, nullptr);
    overridden = root != nullptr && ::RegOverridePredefKey(HKEY_CURRENT_USER, root) == ERROR_SUCCESS;
  }
  ~PrivateCurrentUser() {
    if (overridden) {
      ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    }
    if (root != nullptr) {
      ::RegCloseKey(root);
      ::RegDeleteTreeW(HKEY_CURRENT_USER, root_path.c_str());
    }
  }
  PrivateCurrentUser(const PrivateCurrentUser&) = delete;
  PrivateCurrentUser& operator=(const PrivateCurrentUser&) = delete;

  bool active() const { return overridden; }

  static constexpr const wchar_t* kPersonalize =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

  // Stores AppsUseLightTheme with the given type and bytes (type 0: the value is removed).
  void SetLightTheme(DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ::RegCreateKeyExW(root, kPersonalize, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr);
    if (type == 0) {
      ::RegDeleteValueW(key, L"AppsUseLightTheme");
    } else {
      ::RegSetValueExW(key, L"AppsUseLightTheme", 0, type, static_cast<const BYTE*>(data), size);
    }
    ::RegCloseKey(key);
  }

 private:
  std::wstring root_path;
  HKEY root = nullptr;
  bool overridden = false;
};
