/*
 * Turns a set of failed certificate checks into one phrase by walking a table, whose order is the
 * order of the text.
 */
#include "tls_failure.h"

#include <string_view>
#include <utility>

namespace {

constexpr std::pair<TlsCheck, std::string_view> kCheckTexts[] = {
    {kTlsUntrustedRoot, "not trusted (unknown or untrusted root)"},
    {kTlsOutsideValidity, "expired or not yet valid"},
    {kTlsOtherName, "issued for another name"},
    {kTlsRevoked, "revoked"},
    {kTlsRevocationUnknown, "revocation could not be checked"},
    {kTlsWrongUsage, "not valid for server authentication"},
    {kTlsInvalidCertificate, "invalid"},
};

}  // namespace

std::string TlsFailureDetail(TlsChecks failed) {
  std::string detail;
  for (const auto& [check, text] : kCheckTexts) {
    if ((failed & check) == 0) continue;
    // The first hit writes the prefix, later ones a comma: bits 0 and 2 (value 5) give "TLS
    // certificate not trusted (unknown or untrusted root), issued for another name".
    detail += detail.empty() ? "TLS certificate " : ", ";
    detail += text;
  }
  return detail.empty() ? "TLS handshake failed" : detail;
}
