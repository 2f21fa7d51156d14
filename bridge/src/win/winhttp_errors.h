#pragma once
// WinHTTP's error codes and secure-failure flags in the kinds and details of the transport
// error text.

#include <windows.h>

#include <string>

#include "bridge_error.h"
#include "transport_error.h"
#include "tls_failure.h"

// The step of the exchange that failed: the same code reads differently at each, and a code
// without a reading of its own is described by the step.
enum class ExchangeStep {
  kOpen,       // the session, connection and request handles (nothing goes out yet)
  kConfigure,  // the request's options: time limits, features, the status callback
  kSend,       // connecting (TLS included) and sending the request
  kReceive,    // the head of the answer
  kReadBody,   // the answer's body
};

// The certificate checks that WinHTTP's secure-failure flags (the status callback's
// WINHTTP_CALLBACK_STATUS_FLAG_* bits) name.
TlsChecks TlsChecksFromSecureFailureFlags(DWORD flags);

// The transport error for a failed WinHTTP call. `tls_checks` are the certificate checks the
// status callback reported as failed during the call; a dedicated certificate error code names
// its own check as well.
TransportError MapWinHttpError(DWORD code, const std::string& url, ExchangeStep step,
                               TlsChecks tls_checks = 0);

// The exchange's deadline has passed.
TransportError TimedOut(const std::string& url);

// The error of the WinHTTP call that has just failed, read from the thread's last error: call
// it first thing after the failed call.
BridgeError LastWinHttpError(const std::string& url, ExchangeStep step, TlsChecks tls_checks = 0);
