#include "win/os_error_text.h"

#include <windows.h>
#include <winhttp.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "unicode_text.h"
#include "win32/owners.h"
#include "win32/utf_conversion.h"

namespace {

// The one form every OS error text takes.
std::string FormatOsError(std::string_view description, std::string_view code) {
  const std::string suffix = "os error " + std::string(code);
  if (description.empty()) return suffix;
  return std::string(description) + " (" + suffix + ")";
}

// The system's message for a Win32 code or an HRESULT, trimmed; empty when it has none.
std::string SystemMessage(DWORD code) {
  DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // WinHTTP's codes have their texts in winhttp.dll's message table (Wine's has none).
  HMODULE source = nullptr;
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    source = GetModuleHandleW(L"winhttp.dll");
    if (source) flags |= FORMAT_MESSAGE_FROM_HMODULE;
  }
  win32::OwnedLocalMemory<wchar_t> text;
  const DWORD length = FormatMessageW(
      flags, source, code, 0,
      reinterpret_cast<wchar_t*>(static_cast<wchar_t**>(win32::OutParam(text))), 0, nullptr);
  if (length == 0 || !text) return {};
  return std::string(
      TrimUnicodeWhitespace(win32::Utf16ToUtf8Lossy(std::wstring_view(text.get(), length))));
}

}  // namespace

std::string OsErrorText(std::uint32_t code) {
  return FormatOsError(SystemMessage(code), std::to_string(code));
}

std::string HresultText(long result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return FormatOsError(SystemMessage(static_cast<DWORD>(result)), code);
}

std::string ErrnoText(int error) {
  return FormatOsError(std::strerror(error), std::to_string(error));
}
