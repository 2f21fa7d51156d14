#pragma once
// What the certificate checks of a TLS handshake found, as WinHTTP's status callback reports
// it during the call that makes the connection: the error code of that call alone does not
// always tell which check failed. (Wine 8 never calls it; Windows does, with code 12175.)

#include <windows.h>
#include <winhttp.h>

#include "bridge_error.h"
#include "tls_failure.h"

class SecureFailureWatch {
 public:
  SecureFailureWatch() = default;
  SecureFailureWatch(const SecureFailureWatch&) = delete;
  SecureFailureWatch& operator=(const SecureFailureWatch&) = delete;
  // Stops listening: the request handle may outlive the watch.
  ~SecureFailureWatch();

  // Listens on `request`; fails when the callback cannot be installed, since a failed
  // handshake could then not be named.
  Status Listen(HINTERNET request, const std::string& url);

  // To be passed as the context of the call that connects (WinHttpSendRequest): the callback
  // finds the watch through it.
  DWORD_PTR Context() { return reinterpret_cast<DWORD_PTR>(this); }

  // The checks reported as failed so far.
  TlsChecks FailedChecks() const;

  // WinHTTP's status callback: notes the flags of each secure failure, ignores the rest.
  static void CALLBACK OnStatus(HINTERNET handle, DWORD_PTR context, DWORD status,
                                void* information, DWORD length);

 private:
  HINTERNET request_ = nullptr;
  DWORD flags_ = 0;
};
