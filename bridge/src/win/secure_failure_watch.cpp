#include "win/secure_failure_watch.h"

#include "win/winhttp_errors.h"

SecureFailureWatch::~SecureFailureWatch() {
  // It fails only for a handle that is no longer valid, which then calls nothing back. Apart
  // from that, the handle makes no further connection once the watch is gone: the bridge
  // follows redirects with new requests and keeps no connection alive.
  if (request_)
    WinHttpSetStatusCallback(request_, nullptr, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);
}

Status SecureFailureWatch::Listen(HINTERNET request, const std::string& url) {
  if (WinHttpSetStatusCallback(request, &SecureFailureWatch::OnStatus,
                               WINHTTP_CALLBACK_FLAG_SECURE_FAILURE,
                               0) == WINHTTP_INVALID_STATUS_CALLBACK) {
    return LastWinHttpError(url, ExchangeStep::kConfigure);
  }
  request_ = request;
  return Ok{};
}

TlsChecks SecureFailureWatch::FailedChecks() const {
  return TlsChecksFromSecureFailureFlags(flags_);
}

void CALLBACK SecureFailureWatch::OnStatus(HINTERNET, DWORD_PTR context, DWORD status,
                                           void* information, DWORD length) {
  if (status != WINHTTP_CALLBACK_STATUS_SECURE_FAILURE || context == 0 || information == nullptr ||
      length < sizeof(DWORD)) {
    return;
  }
  reinterpret_cast<SecureFailureWatch*>(context)->flags_ |= *static_cast<const DWORD*>(information);
}
