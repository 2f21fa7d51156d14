#pragma once
// Gives this process a private HKEY_CURRENT_USER, so that tests can set the app theme value
// without touching the user's real setting or other tests running at the same time.

#include <windows.h>

#include <string>

#include "win32/owners.h"

class PrivateCurrentUser {
 public:
  PrivateCurrentUser() {
    root_path = L"Software\\VembraHostTests\\" + std::to_wstring(::GetCurrentProcessId());
    HKEY created = nullptr;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, root_path.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &created, nullptr);
    root.reset(created);
    overridden = root && ::RegOverridePredefKey(HKEY_CURRENT_USER, root.get()) == ERROR_SUCCESS;
  }
  ~PrivateCurrentUser() {
    if (overridden) {
      ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    }
    if (root) {
      root.reset();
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
    HKEY created = nullptr;
    ::RegCreateKeyExW(root.get(), kPersonalize, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &created, nullptr);
    const win32::OwnedRegistryKey key(created);
    if (type == 0) {
      ::RegDeleteValueW(key.get(), L"AppsUseLightTheme");
    } else {
      ::RegSetValueExW(key.get(), L"AppsUseLightTheme", 0, type, static_cast<const BYTE*>(data),
                       size);
    }
  }

 private:
  std::wstring root_path;
  win32::OwnedRegistryKey root;
  bool overridden = false;
};
