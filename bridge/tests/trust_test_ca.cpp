// Test tool: makes a CA certificate trusted for the current user of this Wine prefix, by adding
// it to the user's root store, so that a test can serve the agent API over TLS with
// certificates it made itself. Run it only in a prefix made for such a test.
//   trust_test_ca.exe <CA certificate, DER>

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "win/win32_owners.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: trust_test_ca <CA certificate, DER>\n", stderr);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::string der((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file.good() && !file.eof()) {
    std::fprintf(stderr, "cannot read %ls\n", argv[1]);
    return 1;
  }
  const CertStore root(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT"));
  if (!root) {
    std::fprintf(stderr, "CertOpenStore failed (%lu)\n", GetLastError());
    return 1;
  }
  if (!CertAddEncodedCertificateToStore(root.get(), X509_ASN_ENCODING,
                                        reinterpret_cast<const BYTE*>(der.data()),
                                        static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                        nullptr)) {
    std::fprintf(stderr, "CertAddEncodedCertificateToStore failed (%lu)\n", GetLastError());
    return 1;
  }
  return 0;
}
