// Asks Windows' own trust check about a signed file, as the shell does before it runs one:
//   trust_check add-root CA.der   puts a CA certificate into the current user's trusted roots
//   trust_check verify FILE       prints WinVerifyTrust's answer for FILE as 0x%08X
// Exit status 0 once the question was asked; the answer is the printed code. Run it only in a
// prefix made for the test: a root added there is trusted for code and for TLS alike.
#include <windows.h>
#include <wincrypt.h>
#include <softpub.h>
#include <wintrust.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <vector>

#include "win32/owners.h"

namespace {

bool ReadFile(const wchar_t* path, std::vector<unsigned char>& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

int AddRoot(const wchar_t* der_path) {
  std::vector<unsigned char> certificate;
  if (!ReadFile(der_path, certificate) || certificate.empty()) {
    std::fwprintf(stderr, L"trust_check: cannot read %ls\n", der_path);
    return 1;
  }
  const win32::OwnedCertStore store(::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                                   CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT"));
  if (!store) {
    std::fwprintf(stderr, L"trust_check: CertOpenStore failed (%lu)\n", ::GetLastError());
    return 1;
  }
  if (!::CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, certificate.data(),
                                          static_cast<DWORD>(certificate.size()),
                                          CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
    std::fwprintf(stderr, L"trust_check: CertAddEncodedCertificateToStore failed (%lu)\n",
                  ::GetLastError());
    return 1;
  }
  return 0;
}

int Verify(const wchar_t* path) {
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof(file);
  file.pcwszFilePath = path;
  WINTRUST_DATA data{};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;  // a throwaway CA publishes no revocation list
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  HWND no_window = static_cast<HWND>(INVALID_HANDLE_VALUE);
  const LONG answer = ::WinVerifyTrust(no_window, &action, &data);
  // The verify step keeps state until it is closed, whatever it answered.
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  ::WinVerifyTrust(no_window, &action, &data);
  std::wprintf(L"0x%08lX\n", static_cast<unsigned long>(answer));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"add-root") == 0) return AddRoot(argv[2]);
  if (argc == 3 && std::wcscmp(argv[1], L"verify") == 0) return Verify(argv[2]);
  std::fwprintf(stderr, L"usage: trust_check add-root CA.der | verify FILE\n");
  return 2;
}
