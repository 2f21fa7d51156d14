// Redirect targets resolved against the URL that answered with them.

#include "redirect_location.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using Cases = std::vector<std::pair<std::string, std::string>>;

// The reference resolution examples of RFC 3986, section 5.4, against its base URI.
constexpr const char* kRfcBase = "http://a/b/c/d;p?q";

const Cases kRfcNormalExamples = {
    {"g:h", "g:h"},
    {"g", "http://a/b/c/g"},
    {"./g", "http://a/b/c/g"},
    {"g/", "http://a/b/c/g/"},
    {"/g", "http://a/g"},
    {"//g", "http://g"},
    {"?y", "http://a/b/c/d;p?y"},
    {"g?y", "http://a/b/c/g?y"},
    {"#s", "http://a/b/c/d;p?q#s"},
    {"g#s", "http://a/b/c/g#s"},
    {"g?y#s", "http://a/b/c/g?y#s"},
    {";x", "http://a/b/c/;x"},
    {"g;x", "http://a/b/c/g;x"},
    {"g;x?y#s", "http://a/b/c/g;x?y#s"},
    {"", "http://a/b/c/d;p?q"},
    {".", "http://a/b/c/"},
    {"./", "http://a/b/c/"},
    {"..", "http://a/b/"},
    {"../", "http://a/b/"},
    {"../g", "http://a/b/g"},
    {"../..", "http://a/"},
    {"../../", "http://a/"},
    {"../../g", "http://a/g"},
};

const Cases kRfcAbnormalExamples = {
    {"../../../g", "http://a/g"},
    {"../../../../g", "http://a/g"},
    {"/./g", "http://a/g"},
    {"/../g", "http://a/g"},
    {"g.", "http://a/b/c/g."},
    {".g", "http://a/b/c/.g"},
    {"g..", "http://a/b/c/g.."},
    {"..g", "http://a/b/c/..g"},
    {"./../g", "http://a/b/g"},
    {"./g/.", "http://a/b/c/g/"},
    {"g/./h", "http://a/b/c/g/h"},
    {"g/../h", "http://a/b/c/h"},
    {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
    {"g;x=1/../y", "http://a/b/c/y"},
    {"g?y/./x", "http://a/b/c/g?y/./x"},
    {"g?y/../x", "http://a/b/c/g?y/../x"},
    {"g#s/./x", "http://a/b/c/g#s/./x"},
    {"g#s/../x", "http://a/b/c/g#s/../x"},
    {"http:g", "http:g"},  // a strict parser keeps the scheme
};

TEST(ResolveRedirectLocationTest, RfcNormalExamples) {
  for (const auto& [location, resolved] : kRfcNormalExamples) {
    EXPECT_EQ(ResolveRedirectLocation(kRfcBase, location), resolved) << "Location: " << location;
  }
}

TEST(ResolveRedirectLocationTest, RfcAbnormalExamples) {
  for (const auto& [location, resolved] : kRfcAbnormalExamples) {
    EXPECT_EQ(ResolveRedirectLocation(kRfcBase, location), resolved) << "Location: " << location;
  }
}

TEST(ResolveRedirectLocationTest, LocationsAnAgentApiMightSend) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"http://h:1/api/v1/mcp", "https://other:2/x?y", "https://other:2/x?y"},
      {"http://h:1/api/v1/mcp", "//other:3/z", "http://other:3/z"},
      {"http://h:1/api/v1/mcp?q=1", "/root", "http://h:1/root"},
      {"http://h:1/api/v1/mcp?q=1#f", "?q=2", "http://h:1/api/v1/mcp?q=2"},
      {"http://h:1/api/v1/mcp", "status", "http://h:1/api/v1/status"},
      {"http://h:1/api/v1/", "x/y", "http://h:1/api/v1/x/y"},
      {"http://h:1", "x", "http://h:1/x"},
      {"http://h:1?a", "?b", "http://h:1?b"},
      {"http://h:1/a/b", "c:d/e", "c:d/e"},
      // A path that does not start with '/' loses its leading dot segments.
      {"http://h:1/a/b", "c:../d/./e", "c:d/e"},
      {"http://h:1/a/b", "c:./../d", "c:d"},
      {"http://h:1/a/b", "./c/d:e", "http://h:1/a/c/d:e"},
      {"http://h:1/a/b/c", "../../x?p=../y", "http://h:1/x?p=../y"},
      {"http://h:1/a/b", "/../../x/.", "http://h:1/x/"},
      {"http://h:1/a/b", "..", "http://h:1/"},
      // The base itself (its fragment dropped), not its folder.
      {"http://h:1/api/v1/mcp?q=1#old", "", "http://h:1/api/v1/mcp?q=1"},
      {"http://h:1/api/v1/mcp", "#f", "http://h:1/api/v1/mcp#f"},
      // Dot segments go from absolute references too.
      {"http://h:1/api/v1/mcp", "http://h:1/api/v1/./x/../mcp", "http://h:1/api/v1/mcp"},
      {"http://h:1/api/v1/mcp", "HTTP://Other:2/../../a/./b", "HTTP://Other:2/a/b"},
      {"http://h:1/api/v1/mcp", "//other/./a/../b?x/../y", "http://other/b?x/../y"},
  };
  for (const auto& [base, location, resolved] : cases) {
    EXPECT_EQ(ResolveRedirectLocation(base, location), resolved) << base << " + " << location;
  }
}

// A Location header comes from the system as UTF-16. One that is not valid UTF-16 still points
// somewhere: each unpaired surrogate becomes U+FFFD, and the rest of the header is kept. (An
// empty text would resolve to the same URL and go round until "too many redirects".)
TEST(ResolveRedirectLocationTest, HeaderThatIsNotValidUtf16IsDecodedLossily) {
  const std::string base = "http://127.0.0.1:9/api/v1/mcp";
  const std::vector<std::pair<std::u16string, std::string>> cases = {
      {u"/next", "http://127.0.0.1:9/next"},
      {u"/caf\u00e9", "http://127.0.0.1:9/caf\xC3\xA9"},
      {u"/a\xD800" u"b", "http://127.0.0.1:9/a\xEF\xBF\xBD" "b"},
      {u"/x\xDC00", "http://127.0.0.1:9/x\xEF\xBF\xBD"},
      {u"\xD83D", "http://127.0.0.1:9/api/v1/\xEF\xBF\xBD"},
      {u"http://other:8/\xDBFF?q", "http://other:8/\xEF\xBF\xBD?q"},
      {u"", base},
  };
  for (const auto& [location, resolved] : cases) {
    EXPECT_EQ(ResolveRedirectLocationHeader(base, location), resolved) << resolved;
  }
}

}  // namespace
