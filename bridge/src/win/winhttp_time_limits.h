#pragma once
// The time limits of one exchange, set in one place: a deadline for the whole exchange
// (redirects and the body included) and a limit for making each connection. Every wait of a
// request gets what is left until the deadline.

#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <string>

#include "bridge_error.h"

class ExchangeTimeLimits {
 public:
  using Clock = std::chrono::steady_clock;

  ExchangeTimeLimits(std::chrono::milliseconds total, std::chrono::milliseconds connect);

  // Milliseconds left until the deadline: at least 1 while time remains, 0 once it has passed.
  DWORD Left() const;

  // Gives every wait of `request` (name resolution, connecting, sending, the answer's head,
  // each read of its body) what is left, the connection no more than its own limit. Call it
  // before each step that waits. Fails as a timeout once the deadline has passed, or with the
  // system's error when the limits cannot be set: a request without them could wait forever.
  Status ApplyTo(HINTERNET request, const std::string& url) const;

 private:
  Clock::time_point deadline_;
  std::chrono::milliseconds connect_;
};
