#pragma once
// An answer that WinHTTP received: its status, where it came from, and its body, read on
// demand within what is left of the exchange's time.

#include <optional>
#include <string>

#include "http_client.h"
#include "win/winhttp_time_limits.h"
#include "win32/owners.h"

// The value of a response header, or nothing when the answer has none.
std::optional<std::wstring> QueryHeader(HINTERNET request, DWORD query);

class WinHttpResponse final : public HttpResponse {
 public:
  // The handles stay open, and so the connection, until the body has been read.
  WinHttpResponse(win32::OwnedInternetHandle session, win32::OwnedInternetHandle connection,
                  win32::OwnedInternetHandle request, int status, std::string url,
                  std::optional<std::string> redirected_from, ExchangeTimeLimits limits);

  int Status() const override { return status_; }
  const std::string& Url() const override { return url_; }
  const std::optional<std::string>& RedirectedFrom() const override { return redirected_from_; }
  Result<std::string> ReadBody() override;

 private:
  std::optional<unsigned long long> DeclaredLength() const;

  win32::OwnedInternetHandle session_;
  win32::OwnedInternetHandle connection_;
  win32::OwnedInternetHandle request_;
  int status_;
  std::string url_;
  std::optional<std::string> redirected_from_;
  ExchangeTimeLimits limits_;
};
