/*
 * Turns a numeric system error code into one line of display text that always ends with the code.
 */
#include "os_error.h"

#include <windows.h>

#include <string_view>

#include "../secure_store_path.h"

std::string DescribeOsError(uint32_t code) {
  wchar_t buffer[1024];
  // No arguments are passed, so placeholders such as %1 in a message must be left as they stand.
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, buffer, static_cast<DWORD>(std::size(buffer)),
                                nullptr);
  // The system's texts end with a line end (and sometimes a space before it).
  while (length > 0 && (buffer[length - 1] == L'\n' || buffer[length - 1] == L'\r' ||
                        buffer[length - 1] == L' ')) {
    --length;
  }
  // Zero length covers a failed lookup too, so the code still reaches the reader.
  std::string description =
      length > 0 ? PathForDisplay(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), length))
                 : "unknown error";
  return description + " (os error " + std::to_string(code) + ")";
}
