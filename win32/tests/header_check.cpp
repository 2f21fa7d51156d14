// Every header of the Win32 base with every owner put to use, compiled as C++17 (the host and
// the stand-ins) and as C++20 (the bridge) with warnings as errors. Never run.

#include "win32/com_scope.h"
#include "win32/owners.h"
#include "win32/utf_conversion.h"

#include <utility>

namespace {

template <typename Owner, typename Raw>
bool UseOwner(Raw raw) {
  Owner owner(raw);
  Owner moved(std::move(owner));
  owner = std::move(moved);
  owner.reset(raw);
  return static_cast<bool>(owner) && owner.get() == raw;
}

BOOL MakeEvent(HANDLE* made) {
  *made = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return *made != nullptr;
}

}  // namespace

bool UseEveryWin32Header() {
  win32::OwnedKernelHandle event;
  const bool made = MakeEvent(win32::OutParam(event));
  const auto wiped = win32::OwnWipedLocalMemory(static_cast<BYTE*>(nullptr), 0);
  const win32::ComScope com(COINIT_MULTITHREADED);
  return made && !wiped && SUCCEEDED(com.result()) &&
         UseOwner<win32::OwnedKernelHandle>(HANDLE{}) &&
         UseOwner<win32::OwnedLocalMemory<wchar_t*>>(static_cast<wchar_t**>(nullptr)) &&
         UseOwner<win32::OwnedCoTaskMemory<wchar_t>>(static_cast<wchar_t*>(nullptr)) &&
         UseOwner<win32::OwnedLibrary>(HMODULE{}) && UseOwner<win32::OwnedIcon>(HICON{}) &&
         UseOwner<win32::OwnedGdiObject>(HGDIOBJ{}) && UseOwner<win32::OwnedWindow>(HWND{}) &&
         UseOwner<win32::OwnedRegistryKey>(HKEY{}) &&
         UseOwner<win32::OwnedInternetHandle>(HINTERNET{}) &&
         UseOwner<win32::OwnedCertStore>(HCERTSTORE{}) && win32::Utf8ToUtf16("a") &&
         win32::Utf16ToUtf8(L"a") && !win32::Utf8ToUtf16Lossy("a").empty() &&
         !win32::Utf16ToUtf8Lossy(L"a").empty();
}
