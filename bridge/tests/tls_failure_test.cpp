// How a failed TLS handshake is named in the transport error.

#include "tls_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(TlsFailureDetailTest, NamesEachFailedCheckOrTheHandshake) {
  const std::vector<std::pair<TlsChecks, std::string>> cases = {
      {0, "TLS handshake failed"},
      {kTlsUntrustedRoot, "TLS certificate not trusted (unknown or untrusted root)"},
      {kTlsOutsideValidity, "TLS certificate expired or not yet valid"},
      {kTlsOtherName, "TLS certificate issued for another name"},
      {kTlsRevoked, "TLS certificate revoked"},
      {kTlsRevocationUnknown, "TLS certificate revocation could not be checked"},
      {kTlsWrongUsage, "TLS certificate not valid for server authentication"},
      {kTlsInvalidCertificate, "TLS certificate invalid"},
      // Several at once, always in the same order whatever the order of the bits.
      {kTlsOtherName | kTlsUntrustedRoot,
       "TLS certificate not trusted (unknown or untrusted root), issued for another name"},
      {kTlsInvalidCertificate | kTlsOutsideValidity | kTlsRevoked,
       "TLS certificate expired or not yet valid, revoked, invalid"},
      // Bits the system may add one day, unknown here, name nothing.
      {1u << 20, "TLS handshake failed"},
  };
  for (const auto& [checks, detail] : cases) EXPECT_EQ(TlsFailureDetail(checks), detail) << checks;
}

}  // namespace
