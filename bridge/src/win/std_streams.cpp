/*
 * Reads standard input straight from the Win32 handle but writes standard output through the C
 * runtime's buffer, so written bytes may stay there until Flush.
 */
#include "win/std_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "win/os_error_text.h"

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

Result<std::size_t> StandardInput::Read(char* buffer, std::size_t capacity) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD read = 0;
  // ReadFile counts in a DWORD, so a larger capacity is cut to MAXDWORD rather than wrapped.
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, MAXDWORD));
  if (!ReadFile(input, buffer, wanted, &read, nullptr)) {
    const DWORD error = GetLastError();
    // The writer closing its end of the pipe is the end of input.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return std::size_t{0};
    return BridgeError(OsErrorText(error));
  }
  return std::size_t{read};
}

namespace {

BridgeError OutputError() { return BridgeError(ErrnoText(errno)); }

}  // namespace

Status StandardOutput::Write(std::string_view bytes) {
  if (bytes.empty()) return Ok{};
  // Cleared first, so that a value left by an earlier call is not reported for this one.
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) return OutputError();
  return Ok{};
}

Status StandardOutput::Flush() {
  errno = 0;
  if (std::fflush(stdout) != 0) return OutputError();
  return Ok{};
}
