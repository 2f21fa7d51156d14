#include "file_read.h"

#include <windows.h>

#include "win/os_error_text.h"
#include "win32/owners.h"

namespace {

BridgeError LastOsError() { return BridgeError(OsErrorText(GetLastError())); }

}  // namespace

Result<std::string> ReadWholeFile(const std::u16string& path, uint64_t max_bytes) {
  // A NUL inside the path would silently cut it short and open another file.
  if (path.find(u'\0') != std::u16string::npos) {
    return BridgeError("path contains a NUL character");
  }
  const win32::OwnedKernelHandle file(
      CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return LastOsError();

  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return LastOsError();
  if (static_cast<uint64_t>(size.QuadPart) > max_bytes) {
    return BridgeError("file of " + std::to_string(size.QuadPart) + " bytes is larger than " +
                       std::to_string(max_bytes) + " bytes");
  }

  // Read until the end rather than trusting the size: the writer may change the file meanwhile.
  std::string bytes;
  bytes.reserve(static_cast<size_t>(size.QuadPart));
  char chunk[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) return LastOsError();
    if (got == 0) break;
    if (bytes.size() + got > max_bytes) {
      return BridgeError("file grew beyond " + std::to_string(max_bytes) + " bytes while read");
    }
    bytes.append(chunk, got);
  }
  return bytes;
}
