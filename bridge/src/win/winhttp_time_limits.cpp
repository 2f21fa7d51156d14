/*
 * Turns one exchange's deadline into WinHTTP timeouts, step by step. Each Before method takes the
 * time left from Remaining, which fails once nothing is left, and sets limits through SetAll or,
 * while the answer is awaited, through two options alone. The limits last set are remembered, so a
 * write or read that finds the same number of milliseconds left makes no WinHTTP call.
 */
#include "win/winhttp_time_limits.h"

#include <algorithm>

#include "win/winhttp_errors.h"

namespace {

DWORD Clamped(std::chrono::milliseconds limit) {
  // WinHttpSetTimeouts takes signed ints, so a longer limit is cut to 2147483647 ms instead of
  // turning negative in the cast.
  return static_cast<DWORD>(std::clamp<long long>(limit.count(), 0, MAXLONG));
}

bool SetOption(HINTERNET request, DWORD option, DWORD value) {
  return WinHttpSetOption(request, option, &value, sizeof value);
}

}  // namespace

ExchangeTimeLimits::ExchangeTimeLimits(std::chrono::milliseconds total,
                                       std::chrono::milliseconds connect)
    : deadline_(Clock::now() + total), connect_(connect) {}

DWORD ExchangeTimeLimits::Left() const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
  if (left.count() <= 0) return 0;
  return Clamped(left);
}

Result<DWORD> ExchangeTimeLimits::Remaining(const std::string& url) const {
  const DWORD left = Left();
  // Zero must not reach the setters: WinHTTP takes a timeout of 0 as no limit at all.
  if (left == 0) return ToBridgeError(TimedOut(url));
  return left;
}

Status ExchangeTimeLimits::SetAll(HINTERNET request, const std::string& url, DWORD left,
                                  DWORD lookup) {
  const int all = static_cast<int>(left);
  // With a connect limit of 10000 ms, 30000 left gives 10000 and 4000 left gives 4000.
  const int connect = static_cast<int>(std::min(left, Clamped(connect_)));
  if (!WinHttpSetTimeouts(request, static_cast<int>(lookup), connect, all, all) ||
      !SetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, left)) {
    return LastWinHttpError(url, ExchangeStep::kConfigure);
  }
  // Recorded only after both calls succeeded, so a failed attempt is not mistaken for limits in
  // force.
  send_limit_ = receive_limit_ = left;
  return Ok{};
}

Status ExchangeTimeLimits::BeforeSend(HINTERNET request, const std::string& url,
                                      NameLookup lookup) {
  auto left = Remaining(url);
  if (!left) return left.error();
  // A lookup without a limit (0) is made on the calling thread; a local one cannot wait.
  return SetAll(request, url, left.value(), lookup == NameLookup::kRemote ? left.value() : 0);
}

Status ExchangeTimeLimits::BeforeAnswer(HINTERNET request, const std::string& url) {
  auto left = Remaining(url);
  if (!left) return left.error();
  if (!SetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, left.value()) ||
      !SetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, left.value())) {
    return LastWinHttpError(url, ExchangeStep::kConfigure);
  }
  // The send limit keeps its old record, since neither option changes it.
  receive_limit_ = left.value();
  return Ok{};
}

// The lookup is long done: its limit is set again only because the call sets all four.
Status ExchangeTimeLimits::BeforeWrite(HINTERNET request, const std::string& url) {
  auto left = Remaining(url);
  if (!left) return left.error();
  if (left.value() == send_limit_) return Ok{};
  return SetAll(request, url, left.value(), 0);
}

Status ExchangeTimeLimits::BeforeRead(HINTERNET request, const std::string& url) {
  auto left = Remaining(url);
  if (!left) return left.error();
  if (left.value() == receive_limit_) return Ok{};
  return SetAll(request, url, left.value(), 0);
}
