/*
 * Builds the one-line text of a transport failure from its kind and whichever optional parts are
 * set.
 */
#include "transport_error.h"

std::string_view TransportErrorKindName(TransportErrorKind kind) {
  switch (kind) {
    case TransportErrorKind::kBadUrl: return "Bad URL";
    case TransportErrorKind::kUnknownScheme: return "Unknown Scheme";
    case TransportErrorKind::kDnsFailed: return "Dns Failed";
    case TransportErrorKind::kConnectionFailed: return "Connection Failed";
    case TransportErrorKind::kTooManyRedirects: return "Too Many Redirects";
    case TransportErrorKind::kBadStatus: return "Bad Status";
    case TransportErrorKind::kBadHeader: return "Bad Header";
    case TransportErrorKind::kNetworkError: return "Network Error";
  }
  // Reached only by a value outside the enumerators; the switch has no default.
  return "Network Error";
}

std::string TransportError::Text() const {
  std::string text;
  // The URL brings its separator after it and the later parts bring theirs before, so a missing
  // part leaves no stray colon: kDnsFailed alone gives "Dns Failed".
  if (url) text = *url + ": ";
  text += TransportErrorKindName(kind);
  if (detail) text += ": " + *detail;
  if (os_error) text += ": " + *os_error;
  return text;
}
