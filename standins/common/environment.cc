/*
 * Reads the process environment: one function fetches a variable's text, the other parses it as a
 * decimal port.
 */
#include "environment.h"

#include <windows.h>

#include "grow_and_retry.h"

namespace standin {

std::optional<std::wstring> EnvironmentValue(const wchar_t* name) {
  // An empty value also yields length 0, so only the last error tells it from a missing one; a
  // stale code must go first.
  SetLastError(ERROR_SUCCESS);
  // The length without the terminator when it fits; the size needed with it when not.
  std::wstring value = GrowAndRetry<std::wstring>([name](wchar_t* buffer, size_t capacity) {
    return static_cast<size_t>(GetEnvironmentVariableW(name, buffer, static_cast<DWORD>(capacity)));
  });
  if (value.empty() && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  return value;
}

int PortSetting(const wchar_t* name, int fallback) {
  const std::optional<std::wstring> text = EnvironmentValue(name);
  // Five digits reach at most 99999, so port cannot overflow.
  if (!text || text->empty() || text->size() > 5) return fallback;
  int port = 0;
  for (wchar_t digit : *text) {
    if (digit < L'0' || digit > L'9') return fallback;
    port = port * 10 + (digit - L'0');
  }
  return port <= 65535 ? port : fallback;
}

}  // namespace standin
