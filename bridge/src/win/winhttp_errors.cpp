/*
 * Turns WinHTTP and socket error codes into transport errors with a kind, a detail and the
 * system's own text. A code is first looked up among the TLS handshake failures, where the checks
 * reported by the status callback are merged with the one the code itself names. Other codes go
 * through a switch, and those without a case are described by the step that failed.
 * LastWinHttpError feeds the thread's last error into this mapping, while TimedOut needs no failed
 * call.
 */
#include "win/winhttp_errors.h"

#include <winhttp.h>

#include <string_view>
#include <utility>

#include "win/os_error_text.h"

namespace {

constexpr std::pair<DWORD, TlsCheck> kSecureFailureFlags[] = {
    {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, kTlsUntrustedRoot},
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, kTlsOutsideValidity},
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, kTlsOtherName},
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, kTlsRevoked},
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, kTlsRevocationUnknown},
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE, kTlsWrongUsage},
    {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, kTlsInvalidCertificate},
};

// The error codes of a failed TLS handshake, with the check each one names (none for the
// two generic ones, which leave the naming to the secure-failure flags).
constexpr std::pair<DWORD, TlsChecks> kSecureErrorCodes[] = {
    {ERROR_WINHTTP_SECURE_INVALID_CA, kTlsUntrustedRoot},
    {ERROR_WINHTTP_SECURE_CERT_DATE_INVALID, kTlsOutsideValidity},
    {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, kTlsOtherName},
    {ERROR_WINHTTP_SECURE_CERT_REVOKED, kTlsRevoked},
    {ERROR_WINHTTP_SECURE_CERT_REV_FAILED, kTlsRevocationUnknown},
    {ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE, kTlsWrongUsage},
    {ERROR_WINHTTP_SECURE_INVALID_CERT, kTlsInvalidCertificate},
    {ERROR_WINHTTP_SECURE_FAILURE, 0},
    {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, 0},
};

std::string_view UnmappedErrorDetail(ExchangeStep step) {
  switch (step) {
    case ExchangeStep::kOpen: return "error opening request";
    case ExchangeStep::kConfigure: return "error setting request options";
    case ExchangeStep::kSend: return "error sending request";
    case ExchangeStep::kReceive: return "error receiving response";
    case ExchangeStep::kReadBody: return "error reading response body";
  }
  // Reached only for a value outside the enumerators, since the switch covers them all.
  return "error sending request";
}

}  // namespace

TlsChecks TlsChecksFromSecureFailureFlags(DWORD flags) {
  TlsChecks checks = 0;
  // Flags can be combined, so the loop does not stop at a match: INVALID_CA with CERT_DATE_INVALID
  // gives kTlsUntrustedRoot | kTlsOutsideValidity. Bits that are not in the table add nothing.
  for (const auto& [flag, check] : kSecureFailureFlags) {
    if (flags & flag) checks |= check;
  }
  return checks;
}

TransportError MapWinHttpError(DWORD code, const std::string& url, ExchangeStep step,
                               TlsChecks tls_checks) {
  // kNetworkError is the starting kind; the timeout and default cases below set only the detail
  // and so keep it.
  TransportError error{url, TransportErrorKind::kNetworkError, std::nullopt, OsErrorText(code)};
  for (const auto& [secure_code, checks] : kSecureErrorCodes) {
    if (code != secure_code) continue;
    // The handshake is part of making the connection.
    error.kind = TransportErrorKind::kConnectionFailed;
    // ERROR_WINHTTP_SECURE_FAILURE adds 0 and leaves the detail to the reported checks, while
    // ERROR_WINHTTP_SECURE_CERT_REVOKED adds kTlsRevoked even when none were reported.
    error.detail = TlsFailureDetail(tls_checks | checks);
    return error;
  }
  switch (code) {
    case ERROR_WINHTTP_INVALID_URL: error.kind = TransportErrorKind::kBadUrl; break;
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: error.kind = TransportErrorKind::kUnknownScheme; break;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      error.kind = TransportErrorKind::kDnsFailed;
      error.detail = "failed to resolve host";
      break;
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case WSAECONNREFUSED:
      error.kind = TransportErrorKind::kConnectionFailed;
      error.detail = "error trying to connect";
      break;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      // By the time the body is read the status has already been accepted, so the fault can no
      // longer be a bad status.
      error.kind = step == ExchangeStep::kReadBody ? TransportErrorKind::kNetworkError
                                                   : TransportErrorKind::kBadStatus;
      error.detail = "invalid HTTP response";
      break;
    case ERROR_WINHTTP_INVALID_HEADER:
      error.kind = TransportErrorKind::kBadHeader;
      error.detail = "invalid header";
      break;
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // what some WinHTTP builds pass up from the socket
      error.detail = "operation timed out";
      break;
    default: error.detail = std::string(UnmappedErrorDetail(step));
  }
  return error;
}

BridgeError LastWinHttpError(const std::string& url, ExchangeStep step, TlsChecks tls_checks) {
  // GetLastError runs before the body of MapWinHttpError, whose own system calls could replace the
  // code.
  return ToBridgeError(MapWinHttpError(GetLastError(), url, step, tls_checks));
}

// Kind, detail and system text match the ERROR_WINHTTP_TIMEOUT case of MapWinHttpError, so both
// timeouts read alike; change them together.
TransportError TimedOut(const std::string& url) {
  return {url, TransportErrorKind::kNetworkError, "operation timed out",
          OsErrorText(ERROR_WINHTTP_TIMEOUT)};
}
