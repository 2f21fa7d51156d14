#pragma once
// The HTTP exchange the bridge needs, behind an interface: the Windows build speaks WinHTTP.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge_error.h"
#include "transport_error.h"  // what a failed Send says

struct HttpRequest {
  std::string method;  // "GET" or "POST"
  std::string url;
  // Sent as "Authorization: Bearer {token}", and only to the origin (scheme, host, port) of `url`.
  std::optional<std::string> bearer_token;
  std::optional<std::string> content_type;
  // Sent with its length declared; the bytes belong to the caller and must outlive Send.
  std::optional<std::string_view> body;
  std::chrono::milliseconds total_timeout{30000};
  std::chrono::milliseconds connect_timeout{30000};
};

class HttpResponse {
 public:
  virtual ~HttpResponse() = default;
  virtual int Status() const = 0;
  // The URL that gave this answer, and the first URL when redirects led there.
  virtual const std::string& Url() const = 0;
  virtual const std::optional<std::string>& RedirectedFrom() const = 0;
  // The whole body as raw bytes, within what is left of the exchange's time limit.
  virtual Result<std::string> ReadBody() = 0;
};

// Each Send is one exchange on a fresh session and connection; redirects are followed (at most 5).
// A failure before an answer is a transport error: a single message "{url}: {kind}...".
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual Result<std::unique_ptr<HttpResponse>> Send(const HttpRequest& request) = 0;
};
