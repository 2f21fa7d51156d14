#pragma once
// The time limits of one exchange, set in one place: a deadline for the whole exchange
// (redirects and the body included) and a limit for making each connection. Every wait of a
// request gets what is left until the deadline.
//
// What each setting costs (WinHTTP as documented, and Wine likewise): a time limit on the name
// lookup makes WinHTTP look the name up on a thread of its own, a hand-over per request; and
// WinHttpSetTimeouts on a request that holds a connection applies the send and receive limits
// to its socket at once (under Wine, two calls into the server each), whereas the receive
// options are only noted and take effect at the next wait. So each step sets what its own
// waits need, and a limit is set again only when what is left has changed since.

#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <string>

#include "bridge_error.h"
#include "win/winhttp_url.h"

// One exchange's limits, for one request at a time: BeforeSend starts each request (the first
// and each redirect's), the others follow it on the same request.
class ExchangeTimeLimits {
 public:
  using Clock = std::chrono::steady_clock;

  ExchangeTimeLimits(std::chrono::milliseconds total, std::chrono::milliseconds connect);

  // Milliseconds left until the deadline: at least 1 while time remains, 0 once it has passed.
  DWORD Left() const;

  // Before a request goes out: name lookup (a remote one only), connecting (no more than its
  // own limit), sending and the answer's head each get what is left.
  Status BeforeSend(HINTERNET request, const std::string& url, NameLookup lookup);

  // Before the answer's head is awaited, once the request has gone out: the head and the
  // body's reads get what is left, without touching the connection.
  Status BeforeAnswer(HINTERNET request, const std::string& url);

  // Before each further wait on the open connection, a piece of a long body written or a
  // read of the answer's body: applied to the connection itself, so that the wait cannot
  // outlast the deadline.
  Status BeforeWrite(HINTERNET request, const std::string& url);
  Status BeforeRead(HINTERNET request, const std::string& url);

  // Each of the above fails as a timeout once the deadline has passed, or with the system's
  // error when the limits cannot be set: a request without them could wait forever.

 private:
  // What is left, or the timeout once the deadline has passed.
  Result<DWORD> Remaining(const std::string& url) const;
  Status SetAll(HINTERNET request, const std::string& url, DWORD left, DWORD lookup);

  Clock::time_point deadline_;
  std::chrono::milliseconds connect_;
  // The limits the current request holds, in milliseconds (0: none set by us yet).
  DWORD send_limit_ = 0;
  DWORD receive_limit_ = 0;
};
