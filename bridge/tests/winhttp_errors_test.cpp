// WinHTTP's error codes and secure-failure flags as the transport error names them. The
// handshake tests over real TLS see only what Wine reports; this table covers every code and
// flag that Windows can report as well.

#include "win/winhttp_errors.h"

#include <winhttp.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "win/os_error_text.h"
#include "win/secure_failure_watch.h"
#include "win32/owners.h"

namespace {

constexpr const char* kUrl = "https://127.0.0.1:1/api/v1/mcp";

struct ErrorCase {
  DWORD code;
  DWORD secure_failure_flags;  // as the status callback reported them during the call
  std::string kind_and_detail;
};

TEST(MapWinHttpErrorTest, TlsFailuresAreNamedFromFlagsAndCodes) {
  const std::vector<ErrorCase> cases = {
      // The generic codes: the flags tell which check failed, or nothing does.
      {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA,
       "Connection Failed: TLS certificate not trusted (unknown or untrusted root)"},
      {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID,
       "Connection Failed: TLS certificate expired or not yet valid"},
      {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID,
       "Connection Failed: TLS certificate issued for another name"},
      {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED,
       "Connection Failed: TLS certificate revoked"},
      {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED,
       "Connection Failed: TLS certificate revocation could not be checked"},
      {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE,
       "Connection Failed: TLS certificate not valid for server authentication"},
      {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT,
       "Connection Failed: TLS certificate invalid"},
      {ERROR_WINHTTP_SECURE_FAILURE,
       WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID | WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID,
       "Connection Failed: TLS certificate expired or not yet valid, issued for another name"},
      {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR,
       "Connection Failed: TLS handshake failed"},
      {ERROR_WINHTTP_SECURE_FAILURE, 0, "Connection Failed: TLS handshake failed"},
      {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, 0, "Connection Failed: TLS handshake failed"},
      {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA,
       "Connection Failed: TLS certificate not trusted (unknown or untrusted root)"},
      // The dedicated codes name their check themselves.
      {ERROR_WINHTTP_SECURE_INVALID_CA, 0,
       "Connection Failed: TLS certificate not trusted (unknown or untrusted root)"},
      {ERROR_WINHTTP_SECURE_CERT_DATE_INVALID, 0, "Connection Failed: TLS certificate expired or not yet valid"},
      {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, 0, "Connection Failed: TLS certificate issued for another name"},
      {ERROR_WINHTTP_SECURE_CERT_REVOKED, 0, "Connection Failed: TLS certificate revoked"},
      {ERROR_WINHTTP_SECURE_CERT_REV_FAILED, 0, "Connection Failed: TLS certificate revocation could not be checked"},
      {ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE, 0,
       "Connection Failed: TLS certificate not valid for server authentication"},
      {ERROR_WINHTTP_SECURE_INVALID_CERT, 0, "Connection Failed: TLS certificate invalid"},
      {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA,
       "Connection Failed: TLS certificate not trusted (unknown or untrusted root), issued for another name"},
      // Flags seen during a call that failed for another reason do not rename it.
      {ERROR_WINHTTP_CANNOT_CONNECT, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA,
       "Connection Failed: error trying to connect"},
      {ERROR_WINHTTP_TIMEOUT, 0, "Network Error: operation timed out"},
  };
  for (const ErrorCase& c : cases) {
    const TransportError error = MapWinHttpError(
        c.code, kUrl, ExchangeStep::kSend, TlsChecksFromSecureFailureFlags(c.secure_failure_flags));
    EXPECT_EQ(error.Text(), std::string(kUrl) + ": " + c.kind_and_detail + ": " + OsErrorText(c.code))
        << c.code << " flags " << c.secure_failure_flags;
  }
}

// A code without a reading of its own is described by the step of the exchange that failed.
TEST(MapWinHttpErrorTest, AnUnmappedCodeNamesTheStepThatFailed) {
  const std::vector<std::pair<ExchangeStep, std::string>> cases = {
      {ExchangeStep::kOpen, "error opening request"},
      {ExchangeStep::kConfigure, "error setting request options"},
      {ExchangeStep::kSend, "error sending request"},
      {ExchangeStep::kReceive, "error receiving response"},
      {ExchangeStep::kReadBody, "error reading response body"},
  };
  for (const auto& [step, detail] : cases) {
    EXPECT_EQ(MapWinHttpError(ERROR_NOT_ENOUGH_MEMORY, kUrl, step).Text(),
              std::string(kUrl) + ": Network Error: " + detail + ": " + OsErrorText(ERROR_NOT_ENOUGH_MEMORY));
  }
}

// The error of a real call that failed, read from the thread's last error.
TEST(MapWinHttpErrorTest, LastWinHttpErrorReadsTheFailedCall) {
  DWORD features = WINHTTP_DISABLE_REDIRECTS;
  const BOOL set = WinHttpSetOption(nullptr, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
  const DWORD code = GetLastError();
  const std::string text = LastWinHttpError(kUrl, ExchangeStep::kConfigure).Full();
  ASSERT_FALSE(set);
  EXPECT_NE(code, 0u);
  EXPECT_EQ(text, std::string(kUrl) + ": Network Error: error setting request options: " + OsErrorText(code));
}

// The status callback as WinHTTP calls it: only secure failures count, for the watch that the
// call's context names.
TEST(SecureFailureWatchTest, NotesTheFlagsOfSecureFailuresOnly) {
  SecureFailureWatch watch;
  DWORD flags = WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA;
  SecureFailureWatch::OnStatus(nullptr, watch.Context(), WINHTTP_CALLBACK_STATUS_SENDING_REQUEST, &flags,
                               sizeof flags);
  EXPECT_EQ(watch.FailedChecks(), 0u);
  SecureFailureWatch::OnStatus(nullptr, 0, WINHTTP_CALLBACK_STATUS_SECURE_FAILURE, &flags, sizeof flags);
  SecureFailureWatch::OnStatus(nullptr, watch.Context(), WINHTTP_CALLBACK_STATUS_SECURE_FAILURE, nullptr, 0);
  EXPECT_EQ(watch.FailedChecks(), 0u);

  SecureFailureWatch::OnStatus(nullptr, watch.Context(), WINHTTP_CALLBACK_STATUS_SECURE_FAILURE, &flags,
                               sizeof flags);
  flags = WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID;
  SecureFailureWatch::OnStatus(nullptr, watch.Context(), WINHTTP_CALLBACK_STATUS_SECURE_FAILURE, &flags,
                               sizeof flags);
  EXPECT_EQ(watch.FailedChecks(), TlsChecks{kTlsUntrustedRoot | kTlsOtherName});
}

TEST(SecureFailureWatchTest, ListensOnARealRequestAndRefusesNoHandle) {
  const win32::OwnedInternetHandle session(WinHttpOpen(
      L"test", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  ASSERT_TRUE(session);
  const win32::OwnedInternetHandle connection(WinHttpConnect(session.get(), L"127.0.0.1", 1, 0));
  ASSERT_TRUE(connection);
  const win32::OwnedInternetHandle request(
      WinHttpOpenRequest(connection.get(), L"GET", L"/", nullptr, WINHTTP_NO_REFERER,
                         WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
  ASSERT_TRUE(request);
  {
    SecureFailureWatch watch;
    const Status listening = watch.Listen(request.get(), kUrl);
    EXPECT_TRUE(listening.ok()) << listening.error().Full();
  }
  SecureFailureWatch unattached;
  const Status refused = unattached.Listen(nullptr, kUrl);
  ASSERT_FALSE(refused.ok());
  EXPECT_THAT(refused.error().Full(), testing::StartsWith(std::string(kUrl) + ": "));
}

TEST(OsErrorTextTest, EveryKindOfCodeHasTheSameForm) {
  // Wine and Windows word their descriptions differently; the form is what is fixed.
  using testing::MatchesRegex;
  EXPECT_THAT(OsErrorText(ERROR_FILE_NOT_FOUND), MatchesRegex(".+ \\(os error 2\\)"));
  // Wine has no texts for WinHTTP's codes: the number alone stands for them there.
  EXPECT_THAT(OsErrorText(ERROR_WINHTTP_SECURE_CHANNEL_ERROR),
              testing::AnyOf(MatchesRegex(".+ \\(os error 12157\\)"), "os error 12157"));
  EXPECT_THAT(HresultText(static_cast<long>(0x80070002)), MatchesRegex(".+ \\(os error 0x80070002\\)"));
  EXPECT_EQ(ErrnoText(EPIPE), std::string(std::strerror(EPIPE)) + " (os error " + std::to_string(EPIPE) + ")");
  // A code the system has no text for is still shown by its number.
  EXPECT_EQ(OsErrorText(0x3FFFFFFF), "os error 1073741823");
}

}  // namespace
