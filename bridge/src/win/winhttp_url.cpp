#include "win/winhttp_url.h"

#include <algorithm>
#include <cctype>
#include <cwctype>

#include "transport_error.h"
#include "win/os_error_text.h"
#include "win32/utf_conversion.h"

namespace {

// "scheme:" at the start: a letter, then letters, digits, "+", "-" or ".".
bool HasScheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(url[0]))) {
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

// Four decimal numbers from 0 to 255, without leading zeros, joined by dots: the one form of
// an IPv4 address that every resolver reads as an address and never as a name.
bool IsDottedDecimalAddress(std::wstring_view host) {
  int parts = 0;
  for (std::size_t start = 0;; ++parts) {
    const std::size_t dot = std::min(host.find(L'.', start), host.size());
    const std::wstring_view part = host.substr(start, dot - start);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == L'0')) return false;
    int value = 0;
    for (const wchar_t c : part) {
      if (c < L'0' || c > L'9') return false;
      value = value * 10 + (c - L'0');
    }
    if (value > 255) return false;
    if (dot == host.size()) return parts == 3;
    start = dot + 1;
  }
}

bool EqualsIgnoringAsciiCase(std::wstring_view text, std::wstring_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(), [](wchar_t a, wchar_t b) {
           return (a >= L'A' && a <= L'Z' ? a - L'A' + L'a' : a) == b;
         });
}

}  // namespace

NameLookup ParsedUrl::Lookup() const {
  // A host name never holds a colon or a bracket; an IPv6 address does (Wine 8 cuts the host
  // short at its opening bracket, and the request then fails to connect).
  if (host.find_first_of(L":[") != std::wstring::npos || IsDottedDecimalAddress(host) ||
      EqualsIgnoringAsciiCase(host, L"localhost")) {
    return NameLookup::kLocal;
  }
  return NameLookup::kRemote;
}

bool ParsedUrl::SameOrigin(const ParsedUrl& other) const {
  if (secure != other.secure || port != other.port || host.size() != other.host.size()) {
    return false;
  }
  return std::equal(host.begin(), host.end(), other.host.begin(),
                    [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

Result<ParsedUrl> ParseUrl(const std::string& url) {
  if (!HasScheme(url))
    return UrlError(url, TransportErrorKind::kBadUrl, "relative URL without a base");
  // The fragment never goes to the server; some WinHTTP builds would escape it into the path.
  const std::wstring wide = win32::Utf8ToUtf16Lossy(std::string_view(url).substr(0, url.find('#')));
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
