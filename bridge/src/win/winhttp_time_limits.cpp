#include "win/winhttp_time_limits.h"

#include <algorithm>

#include "win/winhttp_errors.h"

ExchangeTimeLimits::ExchangeTimeLimits(std::chrono::milliseconds total,
                                       std::chrono::milliseconds connect)
    : deadline_(Clock::now() + total), connect_(connect) {}

DWORD ExchangeTimeLimits::Left() const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
  if (left.count() <= 0) return 0;
  return static_cast<DWORD>(std::min<long long>(left.count(), MAXLONG));
}

Status ExchangeTimeLimits::ApplyTo(HINTERNET request, const std::string& url) const {
  DWORD left = Left();
  if (left == 0) return ToBridgeError(TimedOut(url));
  const DWORD connect = std::min<DWORD>(left, static_cast<DWORD>(std::min<long long>(connect_.count(), MAXLONG)));
  const int all = static_cast<int>(left);
  if (!WinHttpSetTimeouts(request, all, static_cast<int>(connect), all, all) ||
      !WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &left, sizeof left)) {
    return LastWinHttpError(url, ExchangeStep::kConfigure);
  }
  return Ok{};
}
