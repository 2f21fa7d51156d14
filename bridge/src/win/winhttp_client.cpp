#include "win/winhttp_client.h"

#include <windows.h>
#include <winhttp.h>

#include <optional>
#include <utility>

#include "redirect_location.h"
#include "win/secure_failure_watch.h"
#include "win/winhttp_errors.h"
#include "win/winhttp_response.h"
#include "win/winhttp_time_limits.h"
#include "win/winhttp_url.h"
#include "win32/owners.h"
#include "win32/utf_conversion.h"

namespace {

// One request of the exchange: where it goes and what it carries. A redirect makes the next.
struct Hop {
  std::string url;
  ParsedUrl target;
  std::string method;
  std::optional<std::string_view> body;
  std::optional<std::string> content_type;
};

// A request that got the head of an answer.
struct Answered {
  win32::OwnedInternetHandle connection;
  win32::OwnedInternetHandle request;
  DWORD status;
};

// A short body goes out with the headers: writing it apart makes short messages slower.
constexpr std::size_t kBodyWithHeadersLimit = 64 * 1024;
constexpr std::size_t kBodyPieceSize = 1024 * 1024;

Result<win32::OwnedInternetHandle> OpenSession(const std::string& url) {
  win32::OwnedInternetHandle session(WinHttpOpen(kBridgeUserAgent, WINHTTP_ACCESS_TYPE_NO_PROXY,
                                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                                 0));
  if (!session) return LastWinHttpError(url, ExchangeStep::kOpen);
  return session;
}

Result<win32::OwnedInternetHandle> OpenRequest(HINTERNET connection, const Hop& hop) {
  win32::OwnedInternetHandle request(WinHttpOpenRequest(
      connection, win32::Utf8ToUtf16Lossy(hop.method).c_str(), hop.target.path_and_query.c_str(),
      nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
      hop.target.secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return LastWinHttpError(hop.url, ExchangeStep::kOpen);
  return request;
}

// Redirects are followed by Send, so that they can be counted and the token kept in place;
// no cookies; no keep-alive, since WinHTTP would otherwise hand this connection to the next
// exchange, even across sessions. Unless these hold, the request must not go out.
Status DisableAutomaticFeatures(HINTERNET request, const std::string& url) {
  DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_KEEP_ALIVE;
  if (!WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features)) {
    return LastWinHttpError(url, ExchangeStep::kConfigure);
  }
  return Ok{};
}

bool HeaderValueIsSafe(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// "Accept", then the bearer token for the endpoint's own origin only, then the content type.
Result<std::wstring> RequestHeaders(const Hop& hop, const std::optional<std::string>& bearer_token,
                                    const ParsedUrl& origin) {
  std::string headers = "Accept: */*\r\n";
  if (bearer_token && hop.target.SameOrigin(origin)) {
    if (!HeaderValueIsSafe(*bearer_token)) {
      return ToBridgeError({hop.url, TransportErrorKind::kBadHeader,
                            "Authorization value holds a line break or NUL", std::nullopt});
    }
    headers += "Authorization: Bearer " + *bearer_token + "\r\n";
  }
  if (hop.content_type) headers += "Content-Type: " + *hop.content_type + "\r\n";
  return win32::Utf8ToUtf16Lossy(headers);
}

// Writes `body` after the request's headers, piece by piece, within the exchange's deadline.
Status WriteBody(HINTERNET request, std::string_view body, const std::string& url,
                 ExchangeTimeLimits& limits) {
  while (!body.empty()) {
    if (auto limited = limits.BeforeWrite(request, url); !limited) return limited;
    const DWORD piece = static_cast<DWORD>(std::min(body.size(), kBodyPieceSize));
    DWORD written = 0;
    if (!WinHttpWriteData(request, body.data(), piece, &written)) {
      return LastWinHttpError(url, ExchangeStep::kSend);
    }
    if (written == 0) {  // no progress: never loop on it
      return ToBridgeError(
          MapWinHttpError(ERROR_WINHTTP_CONNECTION_ERROR, url, ExchangeStep::kSend));
    }
    body.remove_prefix(written);
  }
  return Ok{};
}

// Connects (TLS included), sends the headers and the body. WinHttpSendRequest copies a body
// handed to it, so only a short one goes with the headers; a longer one follows them in
// pieces written straight from the caller's bytes.
Status SendRequest(HINTERNET request, const Hop& hop, const std::wstring& headers,
                   ExchangeTimeLimits& limits) {
  SecureFailureWatch watch;
  if (auto listening = watch.Listen(request, hop.url); !listening) return listening;
  const DWORD body_size = hop.body ? static_cast<DWORD>(hop.body->size()) : 0;
  const bool with_headers =
      hop.body && !hop.body->empty() && hop.body->size() <= kBodyWithHeadersLimit;
  void* body_data = with_headers ? const_cast<char*>(hop.body->data()) : WINHTTP_NO_REQUEST_DATA;
  if (!WinHttpSendRequest(request, headers.c_str(), static_cast<DWORD>(headers.size()), body_data,
                          with_headers ? body_size : 0, body_size, watch.Context())) {
    return LastWinHttpError(hop.url, ExchangeStep::kSend, watch.FailedChecks());
  }
  if (hop.body && !with_headers) return WriteBody(request, *hop.body, hop.url, limits);
  return Ok{};
}

Result<DWORD> ReceiveStatus(HINTERNET request, const std::string& url) {
  if (!WinHttpReceiveResponse(request, nullptr))
    return LastWinHttpError(url, ExchangeStep::kReceive);
  DWORD status = 0;
  DWORD status_size = sizeof status;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return LastWinHttpError(url, ExchangeStep::kReceive);
  }
  return status;
}

// One request on a connection of its own, up to the head of its answer.
Result<Answered> RequestOnce(HINTERNET session, const Hop& hop, const HttpRequest& request,
                             const ParsedUrl& origin, ExchangeTimeLimits& limits) {
  win32::OwnedInternetHandle connection(
      WinHttpConnect(session, hop.target.host.c_str(), hop.target.port, 0));
  if (!connection) return LastWinHttpError(hop.url, ExchangeStep::kOpen);
  auto handle = OpenRequest(connection.get(), hop);
  if (!handle) return handle.error();
  HINTERNET opened = handle.value().get();
  if (auto limited = limits.BeforeSend(opened, hop.url, hop.target.Lookup()); !limited) {
    return limited.error();
  }
  if (auto disabled = DisableAutomaticFeatures(opened, hop.url); !disabled) return disabled.error();
  auto headers = RequestHeaders(hop, request.bearer_token, origin);
  if (!headers) return headers.error();
  if (auto sent = SendRequest(opened, hop, headers.value(), limits); !sent) return sent.error();
  if (auto limited = limits.BeforeAnswer(opened, hop.url); !limited) return limited.error();
  auto status = ReceiveStatus(opened, hop.url);
  if (!status) return status.error();
  return Answered{std::move(connection), std::move(handle).value(), status.value()};
}

// Where a redirect that is followed points: a 301, 302, 303, 307 or 308 with a Location.
struct Redirect {
  std::string url;
  Result<ParsedUrl> target;
};

std::optional<Redirect> FollowedRedirect(HINTERNET request, DWORD status, const std::string& url) {
  if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
    return std::nullopt;
  const auto location = QueryHeader(request, WINHTTP_QUERY_LOCATION);
  if (!location) return std::nullopt;
  std::string next = ResolveRedirectLocationHeader(
      url,
      std::u16string_view(reinterpret_cast<const char16_t*>(location->data()), location->size()));
  Result<ParsedUrl> target = ParseUrl(next);
  return Redirect{std::move(next), std::move(target)};
}

// From https to plain http: not followed, as WinHTTP's own policy has it, since the body
// would go out in the clear.
bool LeavesTls(const Hop& hop, const Redirect& redirect) {
  return hop.target.secure && redirect.target.ok() && !redirect.target.value().secure;
}

// The request a followed redirect makes: a 303, and a 301 or 302 after a POST, continue as a
// GET without a body; the others repeat the request at the new place.
void MoveOn(Hop& hop, DWORD status, Redirect redirect) {
  hop.url = std::move(redirect.url);
  hop.target = std::move(redirect.target).value();
  if (status == 303 || ((status == 301 || status == 302) && hop.method == "POST")) {
    hop.method = "GET";
    hop.body.reset();
    hop.content_type.reset();
  }
}

}  // namespace

Result<std::unique_ptr<HttpResponse>> WinHttpClient::Send(const HttpRequest& request) {
  ExchangeTimeLimits limits(request.total_timeout, request.connect_timeout);
  auto origin = ParseUrl(request.url);
  if (!origin) return origin.error();
  auto session = OpenSession(request.url);
  if (!session) return session.error();

  Hop hop{request.url, origin.value(), request.method, request.body, request.content_type};
  std::optional<std::string> first_url;
  for (int redirects = 0;; ++redirects) {
    auto answered = RequestOnce(session.value().get(), hop, request, origin.value(), limits);
    if (!answered) return answered.error();
    Answered& answer = answered.value();

    auto redirect = FollowedRedirect(answer.request.get(), answer.status, hop.url);
    if (!redirect || LeavesTls(hop, *redirect)) {
      return std::unique_ptr<HttpResponse>(std::make_unique<WinHttpResponse>(
          std::move(session).value(), std::move(answer.connection), std::move(answer.request),
          static_cast<int>(answer.status), hop.url, first_url, limits));
    }
    if (redirects == kMaxRedirects) {
      return ToBridgeError({hop.url, TransportErrorKind::kTooManyRedirects,
                            "more than " + std::to_string(kMaxRedirects) + " redirects",
                            std::nullopt});
    }
    if (!redirect->target) return redirect->target.error();
    if (!first_url) first_url = request.url;
    MoveOn(hop, answer.status, std::move(*redirect));
  }
}
