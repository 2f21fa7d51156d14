#pragma once
// What a failed TLS handshake found wrong with the server's certificate, as far as the system
// tells, and how the transport error names it.

#include <string>

// The checks of the server's certificate that can fail; several may fail at once.
enum TlsCheck : unsigned {
  kTlsUntrustedRoot = 1u << 0,    // unknown or untrusted root
  kTlsOutsideValidity = 1u << 1,  // expired or not yet valid
  kTlsOtherName = 1u << 2,        // issued for another name
  kTlsRevoked = 1u << 3,
  kTlsRevocationUnknown = 1u << 4,   // revocation could not be checked
  kTlsWrongUsage = 1u << 5,          // not meant for a server
  kTlsInvalidCertificate = 1u << 6,  // malformed or otherwise unusable
};
using TlsChecks = unsigned;  // a set of TlsCheck

// "TLS certificate {each failed check}", the checks joined by ", ", in the order above; or
// "TLS handshake failed" when the system did not tell which check failed.
std::string TlsFailureDetail(TlsChecks failed);
