#pragma once
// A request URL taken apart as WinHTTP needs it.

#include <windows.h>
#include <winhttp.h>

#include <string>

#include "bridge_error.h"

// Whether the name lookup of a request can wait on the network.
enum class NameLookup {
  kLocal,   // an address written out, or the loopback name: answered on the machine at once
  kRemote,  // a host name that may go to a name server
};

struct ParsedUrl {
  bool secure = false;  // https
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path_and_query;  // without the fragment

  // Scheme, host (case-insensitive) and port: where a bearer token may go.
  bool SameOrigin(const ParsedUrl& other) const;

  // Local for an IPv4 address in dotted decimal, an IPv6 address (in brackets) and the
  // loopback name "localhost": the system answers these itself, without a name server.
  // Any other host name is remote.
  NameLookup Lookup() const;
};

// An absolute http or https URL with a host; anything else is a "Bad URL" or "Unknown Scheme"
// transport error.
Result<ParsedUrl> ParseUrl(const std::string& url);
