#include "win/winhttp_client.h"

#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cwctype>
#include <new>
#include <span>
#include <utility>

#include "piece_buffer.h"
#include "redirect_location.h"
#include "unicode_text.h"
#include "win/os_error_text.h"

namespace {

using Clock = std::chrono::steady_clock;

struct InternetHandleCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetHandleCloser>;

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         nullptr, 0);
  std::wstring wide(length, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  return DecodeUtf8Lossy(
      Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()))
          .value_or(""));
}

BridgeError ToBridgeError(const TransportError& error) { return BridgeError(error.Text()); }

// What went wrong at which step of the exchange, in the kinds of the transport error text.
enum class Step { kConnect, kSend, kReceive, kReadBody };

TransportError MapWinHttpError(DWORD code, const std::string& url, Step step) {
  TransportError error{url, TransportErrorKind::kNetworkError, std::nullopt, OsErrorText(code)};
  switch (code) {
    case ERROR_WINHTTP_INVALID_URL:
      error.kind = TransportErrorKind::kBadUrl;
      break;
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      error.kind = TransportErrorKind::kUnknownScheme;
      break;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      error.kind = TransportErrorKind::kDnsFailed;
      error.detail = "failed to resolve host";
      break;
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_SECURE_FAILURE:
    case WSAECONNREFUSED:
      error.kind = TransportErrorKind::kConnectionFailed;
      error.detail = "error trying to connect";
      break;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      error.kind = step == Step::kReadBody ? TransportErrorKind::kNetworkError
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
    default:
      error.detail = step == Step::kReadBody  ? "error reading response body"
                     : step == Step::kReceive ? "error receiving response"
                                              : "error sending request";
  }
  return error;
}

TransportError TimedOut(const std::string& url) {
  return {url, TransportErrorKind::kNetworkError, "operation timed out",
          OsErrorText(ERROR_WINHTTP_TIMEOUT)};
}

struct ParsedUrl {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path_and_query;  // without the fragment

  // Scheme, host (case-insensitive) and port: where a bearer token may go.
  bool SameOrigin(const ParsedUrl& other) const {
    if (secure != other.secure || port != other.port || host.size() != other.host.size()) {
      return false;
    }
    return std::equal(host.begin(), host.end(), other.host.begin(),
                      [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
  }
};

// "scheme:" at the start: a letter, then letters, digits, "+", "-" or ".".
bool HasScheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) {
    return false;
  }
  return std::all_of(url.begin(), url.begin() + colon, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

Result<ParsedUrl> ParseUrl(const std::string& url) {
  if (!HasScheme(url)) {
    return ToBridgeError({url, TransportErrorKind::kBadUrl, "relative URL without a base", std::nullopt});
  }
  // The fragment never goes to the server; some WinHTTP builds would escape it into the path.
  const std::wstring wide = Widen(std::string_view(url).substr(0, url.find('#')));
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
    const DWORD code = GetLastError();
    const auto kind = code == ERROR_WINHTTP_UNRECOGNIZED_SCHEME ? TransportErrorKind::kUnknownScheme
                                                                : TransportErrorKind::kBadUrl;
    const char* detail = kind == TransportErrorKind::kBadUrl ? "invalid URL" : "URL scheme is not http or https";
    return ToBridgeError({url, kind, detail, OsErrorText(code)});
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return ToBridgeError({url, TransportErrorKind::kUnknownScheme, "URL scheme is not http or https",
                          std::nullopt});
  }
  if (parts.dwHostNameLength == 0) {
    return ToBridgeError({url, TransportErrorKind::kBadUrl, "empty host", std::nullopt});
  }
  ParsedUrl parsed;
  parsed.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  parsed.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  parsed.port = parts.nPort;
  parsed.path_and_query.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  parsed.path_and_query.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (parsed.path_and_query.empty()) parsed.path_and_query = L"/";
  return parsed;
}

bool IsFollowedRedirect(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<std::wstring> QueryHeader(HINTERNET request, DWORD query) {
  DWORD bytes = 0;
  WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &bytes,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &bytes,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  value.resize(bytes / sizeof(wchar_t));
  return value;
}

// Milliseconds left until `deadline`, at least 1 while time remains, 0 once it has passed.
DWORD MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return static_cast<DWORD>(std::min<long long>(left.count(), MAXLONG));
}

// Room for the declared length up front; its pages stay untouched until bytes arrive. A
// length that cannot be allocated is not believed, and the bytes are then gathered in pieces.
bool TryReserve(std::string& body, unsigned long long length) {
  if (length > body.max_size()) return false;
  try {
    body.reserve(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

class WinHttpResponse final : public HttpResponse {
 public:
  WinHttpResponse(InternetHandle session, InternetHandle connection, InternetHandle request,
                  int status, std::string url, std::optional<std::string> redirected_from,
                  Clock::time_point deadline)
      : session_(std::move(session)),
        connection_(std::move(connection)),
        request_(std::move(request)),
        status_(status),
        url_(std::move(url)),
        redirected_from_(std::move(redirected_from)),
        deadline_(deadline) {}

  int Status() const override { return status_; }
  const std::string& Url() const override { return url_; }
  const std::optional<std::string>& RedirectedFrom() const override { return redirected_from_; }

  Result<std::string> ReadBody() override {
    const auto declared = DeclaredLength();
    std::string body;
    // With a declared length the bytes go straight into a string of that size; without one
    // (a chunked answer) they are gathered in pieces and joined once at the end.
    const bool in_place = declared && TryReserve(body, *declared);
    PieceBuffer pieces;
    for (;;) {
      // Once the declared length is in, the body is whole: asking for more would only wait
      // for the server to close the connection.
      if (in_place && body.size() == *declared) break;
      DWORD left = MillisecondsLeft(deadline_);
      if (left == 0) return ToBridgeError(TimedOut(url_));
      WinHttpSetOption(request_.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &left, sizeof left);
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request_.get(), &available)) {
        return ToBridgeError(MapWinHttpError(GetLastError(), url_, Step::kReadBody));
      }
      if (available == 0) break;
      DWORD read = 0;
      bool read_ok = false;
      if (in_place) {
        // Within the reservation nothing moves; bytes beyond it would still be kept.
        const std::size_t old_size = body.size();
        body.resize(old_size + available);
        read_ok = WinHttpReadData(request_.get(), body.data() + old_size, available, &read);
        body.resize(old_size + read);
      } else {
        const std::span<char> space = pieces.Space();
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(space.size(), available));
        read_ok = WinHttpReadData(request_.get(), space.data(), wanted, &read);
        pieces.Commit(read);
      }
      if (!read_ok) return ToBridgeError(MapWinHttpError(GetLastError(), url_, Step::kReadBody));
      if (read == 0) break;
    }
    if (!in_place) body = pieces.Join();
    // A connection closed before the declared length arrived is a cut body, not a short one.
    if (declared && body.size() < *declared) {
      return ToBridgeError({url_, TransportErrorKind::kNetworkError,
                            "connection closed before the whole body arrived (" +
                                std::to_string(body.size()) + " of " + std::to_string(*declared) +
                                " bytes)",
                            std::nullopt});
    }
    return body;
  }

 private:
  std::optional<unsigned long long> DeclaredLength() const {
    const auto declared = QueryHeader(request_.get(), WINHTTP_QUERY_CONTENT_LENGTH);
    if (!declared) return std::nullopt;
    return std::wcstoull(declared->c_str(), nullptr, 10);
  }

  InternetHandle session_;
  InternetHandle connection_;
  InternetHandle request_;
  int status_;
  std::string url_;
  std::optional<std::string> redirected_from_;
  Clock::time_point deadline_;
};

bool HeaderValueIsSafe(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

constexpr std::size_t kBodyWithHeadersLimit = 64 * 1024;

// Writes `body` after the request's headers, piece by piece, within the exchange's deadline.
Status WriteBody(HINTERNET request, std::string_view body, const std::string& url,
                 Clock::time_point deadline) {
  constexpr std::size_t kPieceSize = 1024 * 1024;
  while (!body.empty()) {
    if (MillisecondsLeft(deadline) == 0) return ToBridgeError(TimedOut(url));
    const DWORD piece = static_cast<DWORD>(std::min(body.size(), kPieceSize));
    DWORD written = 0;
    if (!WinHttpWriteData(request, body.data(), piece, &written)) {
      return ToBridgeError(MapWinHttpError(GetLastError(), url, Step::kSend));
    }
    if (written == 0) {  // no progress: never loop on it
      return ToBridgeError(MapWinHttpError(ERROR_WINHTTP_CONNECTION_ERROR, url, Step::kSend));
    }
    body.remove_prefix(written);
  }
  return Ok{};
}

}  // namespace

Result<std::unique_ptr<HttpResponse>> WinHttpClient::Send(const HttpRequest& request) {
  const Clock::time_point deadline = Clock::now() + request.total_timeout;

  auto origin = ParseUrl(request.url);
  if (!origin) return origin.error();

  InternetHandle session(WinHttpOpen(kBridgeUserAgent, WINHTTP_ACCESS_TYPE_NO_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return ToBridgeError(MapWinHttpError(GetLastError(), request.url, Step::kConnect));

  std::string url = request.url;
  std::string method = request.method;
  std::optional<std::string_view> body = request.body;
  std::optional<std::string> content_type = request.content_type;
  std::optional<std::string> first_url;

  for (int redirects = 0;; ++redirects) {
    auto target = ParseUrl(url);
    if (!target) return target.error();

    const DWORD left = MillisecondsLeft(deadline);
    if (left == 0) return ToBridgeError(TimedOut(url));
    const DWORD connect_left = std::min<DWORD>(left, static_cast<DWORD>(request.connect_timeout.count()));
    WinHttpSetTimeouts(session.get(), static_cast<int>(left), static_cast<int>(connect_left),
                       static_cast<int>(left), static_cast<int>(left));

    InternetHandle connection(
        WinHttpConnect(session.get(), target.value().host.c_str(), target.value().port, 0));
    if (!connection) return ToBridgeError(MapWinHttpError(GetLastError(), url, Step::kConnect));

    const std::wstring wide_method = Widen(method);
    InternetHandle handle(WinHttpOpenRequest(
        connection.get(), wide_method.c_str(), target.value().path_and_query.c_str(), nullptr,
        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
        target.value().secure ? WINHTTP_FLAG_SECURE : 0));
    if (!handle) return ToBridgeError(MapWinHttpError(GetLastError(), url, Step::kConnect));

    // The whole exchange shares one deadline: every wait of this request gets what is left.
    WinHttpSetTimeouts(handle.get(), static_cast<int>(left), static_cast<int>(connect_left),
                       static_cast<int>(left), static_cast<int>(left));
    DWORD response_left = left;
    WinHttpSetOption(handle.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_left,
                     sizeof response_left);

    // Redirects are followed below, so that they can be counted and the token kept in place.
    // No keep-alive: WinHTTP would otherwise hand this connection to the next exchange, even
    // across sessions.
    DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_KEEP_ALIVE;
    WinHttpSetOption(handle.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);

    std::string headers = "Accept: */*\r\n";
    if (request.bearer_token && target.value().SameOrigin(origin.value())) {
      if (!HeaderValueIsSafe(*request.bearer_token)) {
        return ToBridgeError({url, TransportErrorKind::kBadHeader,
                              "Authorization value holds a line break or NUL", std::nullopt});
      }
      headers += "Authorization: Bearer " + *request.bearer_token + "\r\n";
    }
    if (content_type) headers += "Content-Type: " + *content_type + "\r\n";
    const std::wstring wide_headers = Widen(headers);

    // WinHttpSendRequest copies a body handed to it. A short body goes with the headers all the
    // same, since writing it apart makes short messages slower; a longer one follows the headers
    // in pieces written straight from the caller's bytes.
    const DWORD body_size = body ? static_cast<DWORD>(body->size()) : 0;
    const bool with_headers = body && !body->empty() && body->size() <= kBodyWithHeadersLimit;
    void* body_data = with_headers ? const_cast<char*>(body->data()) : WINHTTP_NO_REQUEST_DATA;
    if (!WinHttpSendRequest(handle.get(), wide_headers.c_str(), static_cast<DWORD>(wide_headers.size()),
                            body_data, with_headers ? body_size : 0, body_size, 0)) {
      return ToBridgeError(MapWinHttpError(GetLastError(), url, Step::kSend));
    }
    if (body && !with_headers) {
      if (auto sent = WriteBody(handle.get(), *body, url, deadline); !sent) return sent.error();
    }
    if (!WinHttpReceiveResponse(handle.get(), nullptr)) {
      return ToBridgeError(MapWinHttpError(GetLastError(), url, Step::kReceive));
    }

    DWORD status = 0;
    DWORD status_size = sizeof status;
    if (!WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                             WINHTTP_NO_HEADER_INDEX)) {
      return ToBridgeError(MapWinHttpError(GetLastError(), url, Step::kReceive));
    }

    const auto location = IsFollowedRedirect(status)
                              ? QueryHeader(handle.get(), WINHTTP_QUERY_LOCATION)
                              : std::nullopt;
    if (!location) {
      return std::unique_ptr<HttpResponse>(std::make_unique<WinHttpResponse>(
          std::move(session), std::move(connection), std::move(handle), static_cast<int>(status),
          url, first_url, deadline));
    }
    if (redirects == kMaxRedirects) {
      return ToBridgeError({url, TransportErrorKind::kTooManyRedirects,
                            "more than " + std::to_string(kMaxRedirects) + " redirects",
                            std::nullopt});
    }
    if (!first_url) first_url = request.url;
    url = ResolveRedirectLocation(url, Narrow(*location));
    // A 303, and a 301 or 302 after a POST, continue as a GET without a body.
    if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
      method = "GET";
      body.reset();
      content_type.reset();
    }
  }
}
