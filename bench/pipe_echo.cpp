// bench_pipe_echo.exe: writes back every line read from standard input, read through an
// 8 KiB buffer as the bridge reads. Run in the bridge's place, it shows what Wine's pipes
// alone cost, so that the bridge's figures can be read against that floor.
#include <windows.h>

#include <string>

int main() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);  // standard handles are not ours to close
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  std::string line;
  char buffer[8192];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(input, buffer, sizeof(buffer), &read, nullptr) || read == 0) return 0;
    size_t start = 0;
    for (DWORD i = 0; i < read; ++i) {
      if (buffer[i] != '\n') continue;
      line.append(buffer + start, i + 1 - start);
      start = i + 1;
      DWORD written = 0;
      if (!WriteFile(output, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) return 1;
      line.clear();
    }
    line.append(buffer + start, read - start);
  }
}
