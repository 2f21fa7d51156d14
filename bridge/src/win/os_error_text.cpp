#include "win/os_error_text.h"

#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <string>

#include "unicode_text.h"

namespace {

struct LocalFreeDeleter {
  void operator()(wchar_t* text) const { LocalFree(text); }
};
using LocalWideText = std::unique_ptr<wchar_t, LocalFreeDeleter>;

LocalWideText FormatSystemMessage(DWORD code) {
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                FORMAT_MESSAGE_IGNORE_INSERTS;
  HMODULE source = nullptr;
  // WinHTTP's codes have their texts in winhttp.dll's message table.
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    source = GetModuleHandleW(L"winhttp.dll");
    if (source) flags |= FORMAT_MESSAGE_FROM_HMODULE;
  }
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(flags, source, code, 0, reinterpret_cast<wchar_t*>(&text), 0,
                                      nullptr);
  LocalWideText owned(text);
  if (length == 0) owned.reset();
  return owned;
}

}  // namespace

std::string OsErrorText(std::uint32_t code) {
  const std::string suffix = "os error " + std::to_string(code);
  const LocalWideText text = FormatSystemMessage(code);
  if (!text) return suffix;
  const std::u16string_view wide(reinterpret_cast<const char16_t*>(text.get()));
  const std::string description(TrimUnicodeWhitespace(Utf16ToUtf8(wide).value_or("")));
  if (description.empty()) return suffix;
  return description + " (" + suffix + ")";
}
