#include "win/winhttp_response.h"

#include <algorithm>
#include <cwchar>
#include <new>
#include <span>

#include "piece_buffer.h"
#include "win/winhttp_errors.h"

namespace {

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

}  // namespace

std::optional<std::wstring> QueryHeader(HINTERNET request, DWORD query) {
  // The first call only asks for the size, so it fails by design: with
  // ERROR_INSUFFICIENT_BUFFER when the header is there, with another error (as a rule
  // ERROR_WINHTTP_HEADER_NOT_FOUND) when it is not, and then the answer has no such header.
  DWORD bytes = 0;
  if (WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                          &bytes, WINHTTP_NO_HEADER_INDEX) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return std::nullopt;
  }
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &bytes,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  value.resize(bytes / sizeof(wchar_t));
  return value;
}

WinHttpResponse::WinHttpResponse(win32::OwnedInternetHandle session,
                                 win32::OwnedInternetHandle connection,
                                 win32::OwnedInternetHandle request, int status, std::string url,
                                 std::optional<std::string> redirected_from,
                                 ExchangeTimeLimits limits)
    : session_(std::move(session)),
      connection_(std::move(connection)),
      request_(std::move(request)),
      status_(status),
      url_(std::move(url)),
      redirected_from_(std::move(redirected_from)),
      limits_(limits) {}

std::optional<unsigned long long> WinHttpResponse::DeclaredLength() const {
  const auto declared = QueryHeader(request_.get(), WINHTTP_QUERY_CONTENT_LENGTH);
  if (!declared) return std::nullopt;
  return std::wcstoull(declared->c_str(), nullptr, 10);
}

Result<std::string> WinHttpResponse::ReadBody() {
  const auto declared = DeclaredLength();
  std::string body;
  // With a declared length the bytes go straight into a string of that size; without one
  // (a chunked answer) they are gathered in pieces and joined once at the end.
  const bool in_place = declared && TryReserve(body, *declared);
  PieceBuffer pieces;
  const auto failed = [&](DWORD code) {
    return ToBridgeError(MapWinHttpError(code, url_, ExchangeStep::kReadBody));
  };
  for (;;) {
    // Once the declared length is in, the body is whole: asking for more would only wait
    // for the server to close the connection.
    if (in_place && body.size() == *declared) break;
    if (auto limited = limits_.BeforeRead(request_.get(), url_); !limited) return limited.error();
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request_.get(), &available)) return failed(GetLastError());
    if (available == 0) break;
    DWORD read = 0;
    std::optional<DWORD> read_error;  // set when the read failed
    if (in_place) {
      // Within the reservation nothing moves; bytes beyond it would still be kept.
      const std::size_t old_size = body.size();
      body.resize(old_size + available);
      if (!WinHttpReadData(request_.get(), body.data() + old_size, available, &read)) {
        read_error = GetLastError();
      }
      body.resize(old_size + read);
    } else {
      const std::span<char> space = pieces.Space();
      const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(space.size(), available));
      if (!WinHttpReadData(request_.get(), space.data(), wanted, &read))
        read_error = GetLastError();
      pieces.Commit(read);
    }
    if (read_error) return failed(*read_error);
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
