#pragma once
// HttpClient over WinHTTP: no proxy, redirects counted here (at most 5), the bearer token only
// for the origin of the requested URL, a deadline for the whole exchange.

#include <string>

#include "http_client.h"

inline constexpr wchar_t kBridgeUserAgent[] = L"vembra-mcp/1.0";
inline constexpr int kMaxRedirects = 5;

class WinHttpClient final : public HttpClient {
 public:
  Result<std::unique_ptr<HttpResponse>> Send(const HttpRequest& request) override;
};
