// Test tool: protects its standard input with DPAPI for the current user (no entropy, no
// description) and writes the blob to the file named by its argument, the way the
// application's secure-storage plug-in writes its store.
//   secure_store_fixture_writer.exe <store path>  < plaintext

#include <windows.h>
#include <dpapi.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

namespace {

struct LocalDeleter {
  void operator()(BYTE* data) const { LocalFree(data); }
};
struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: secure_store_fixture_writer <store path> < plaintext\n", stderr);
    return 2;
  }
  _setmode(_fileno(stdin), _O_BINARY);
  std::string plaintext((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());

  DATA_BLOB input{static_cast<DWORD>(plaintext.size()), reinterpret_cast<BYTE*>(plaintext.data())};
  DATA_BLOB output{};
  if (!CryptProtectData(&input, nullptr, nullptr, nullptr, nullptr, 0, &output)) {
    std::fprintf(stderr, "CryptProtectData failed (%lu)\n", GetLastError());
    return 1;
  }
  const std::unique_ptr<BYTE, LocalDeleter> blob(output.pbData);

  HANDLE raw = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot create the store file (%lu)\n", GetLastError());
    return 1;
  }
  const std::unique_ptr<void, HandleCloser> file(raw);
  DWORD written = 0;
  if (!WriteFile(file.get(), blob.get(), output.cbData, &written, nullptr) ||
      written != output.cbData) {
    std::fprintf(stderr, "cannot write the store file (%lu)\n", GetLastError());
    return 1;
  }
  return 0;
}
