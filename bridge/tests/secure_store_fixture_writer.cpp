// Test tool: protects plaintext files with DPAPI for the current user (no entropy, no
// description) and writes each blob to a store path, the way the application's
// secure-storage plug-in writes its store. The store path "--default" stands for the store's
// default place under the user's roaming application-data folder (its folders are made).
//   secure_store_fixture_writer.exe <plaintext file> <store path> [<plaintext file> <store path>]...

#include <windows.h>
#include <dpapi.h>
#include <shlobj.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "win32/owners.h"

namespace {


std::optional<std::string> ReadAll(const wchar_t* path) {
  const win32::OwnedKernelHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string bytes;
  char chunk[64 * 1024];
  DWORD got = 0;
  while (ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  return bytes;
}

bool WriteAll(const std::wstring& path, const BYTE* data, DWORD size) {
  const win32::OwnedKernelHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.get(), data, size, &written, nullptr) && written == size;
}

// The default store path, with its two folders made.
std::wstring DefaultStorePath() {
  wchar_t roaming[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, roaming) != S_OK) return {};
  std::wstring folder = std::wstring(roaming) + L"\\Pellumar LLC";
  CreateDirectoryW(folder.c_str(), nullptr);
  folder += L"\\Vembra Notes";
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder + L"\\flutter_secure_storage.dat";
}

bool ProtectInto(const wchar_t* plaintext_path, std::wstring store_path) {
  std::optional<std::string> plaintext = ReadAll(plaintext_path);
  if (!plaintext) {
    std::fprintf(stderr, "cannot read %ls (%lu)\n", plaintext_path, GetLastError());
    return false;
  }
  DATA_BLOB input{static_cast<DWORD>(plaintext->size()), reinterpret_cast<BYTE*>(plaintext->data())};
  DATA_BLOB output{};
  if (!CryptProtectData(&input, nullptr, nullptr, nullptr, nullptr, 0, &output)) {
    std::fprintf(stderr, "CryptProtectData failed (%lu)\n", GetLastError());
    return false;
  }
  const win32::OwnedLocalMemory<BYTE> blob(output.pbData);
  if (store_path == L"--default") store_path = DefaultStorePath();
  if (!WriteAll(store_path, blob.get(), output.cbData)) {
    std::fprintf(stderr, "cannot write %ls (%lu)\n", store_path.c_str(), GetLastError());
    return false;
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fputs("usage: secure_store_fixture_writer <plaintext file> <store path> [...]\n", stderr);
    return 2;
  }
  for (int i = 1; i < argc; i += 2) {
    if (!ProtectInto(argv[i], argv[i + 1])) return 1;
  }
  return 0;
}
