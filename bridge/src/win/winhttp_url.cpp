#include "win/winhttp_url.h"

#include <algorithm>
#include <cctype>
#include <cwctype>

#include "http_client.h"
#include "win/os_error_text.h"
#include "win32/utf_conversion.h"

namespace {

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

BridgeError UrlError(const std::string& url, TransportErrorKind kind, std::string detail,
                     std::optional<std::string> os_error = std::nullopt) {
  return BridgeError(TransportError{url, kind, std::move(detail), std::move(os_error)}.Text());
}

}  // namespace

bool ParsedUrl::SameOrigin(const ParsedUrl& other) const {
  if (secure != other.secure || port != other.port || host.size() != other.host.size()) {
    return false;
  }
  return std::equal(host.begin(), host.end(), other.host.begin(),
                    [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

Result<ParsedUrl> ParseUrl(const std::string& url) {
  if (!HasScheme(url)) return UrlError(url, TransportErrorKind::kBadUrl, "relative URL without a base");
  // The fragment never goes to the server; some WinHTTP builds would escape it into the path.
  const std::wstring wide =
      win32::Utf8ToUtf16Lossy(std::string_view(url).substr(0, url.find('#')));
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
    const DWORD code = GetLastError();
    if (code == ERROR_WINHTTP_UNRECOGNIZED_SCHEME) {
      return UrlError(url, TransportErrorKind::kUnknownScheme, "URL scheme is not http or https",
                      OsErrorText(code));
    }
    return UrlError(url, TransportErrorKind::kBadUrl, "invalid URL", OsErrorText(code));
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return UrlError(url, TransportErrorKind::kUnknownScheme, "URL scheme is not http or https");
  }
  if (parts.dwHostNameLength == 0) return UrlError(url, TransportErrorKind::kBadUrl, "empty host");
  ParsedUrl parsed;
  parsed.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  parsed.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  parsed.port = parts.nPort;
  parsed.path_and_query.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  parsed.path_and_query.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (parsed.path_and_query.empty()) parsed.path_and_query = L"/";
  return parsed;
}
