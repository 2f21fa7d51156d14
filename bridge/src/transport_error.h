#pragma once
// A failure of the HTTP exchange before an answer arrived, as the error text names it:
// "{url}: {kind}: {detail}: {os error}".

#include <optional>
#include <string>
#include <string_view>

#include "bridge_error.h"

// The kinds of transport failure, as they appear in the error text.
enum class TransportErrorKind {
  kBadUrl,
  kUnknownScheme,
  kDnsFailed,
  kConnectionFailed,
  kTooManyRedirects,
  kBadStatus,
  kBadHeader,
  kNetworkError,
};

struct TransportError {
  std::optional<std::string> url;
  TransportErrorKind kind;
  std::optional<std::string> detail;    // the client's own description
  std::optional<std::string> os_error;  // the underlying error's text

  // "{url}: {kind}: {detail}: {os error}", each part only when present.
  std::string Text() const;
};

std::string_view TransportErrorKindName(TransportErrorKind kind);

// The error a failed exchange returns: the text alone.
inline BridgeError ToBridgeError(const TransportError& error) { return BridgeError(error.Text()); }
