// Redirect targets resolved against the URL that answered with them.

#include "redirect_location.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

TEST(ResolveRedirectLocationTest, EveryFormOfLocation) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"http://h:1/api/v1/mcp", "https://other:2/x?y", "https://other:2/x?y"},
      {"http://h:1/api/v1/mcp", "//other:3/z", "http://other:3/z"},
      {"http://h:1/api/v1/mcp?q=1", "/root", "http://h:1/root"},
      {"http://h:1/api/v1/mcp?q=1#f", "?q=2", "http://h:1/api/v1/mcp?q=2"},
      {"http://h:1/api/v1/mcp", "status", "http://h:1/api/v1/status"},
      {"http://h:1/api/v1/", "x/y", "http://h:1/api/v1/x/y"},
      {"http://h:1", "x", "http://h:1/x"},
      {"http://h:1?a", "?b", "http://h:1/?b"},
      {"http://h:1/a/b", "c:d/e", "c:d/e"},
      {"http://h:1/a/b", "./c/d:e", "http://h:1/a/c/d:e"},
      {"http://h:1/a/b/c", "../../x?p=../y", "http://h:1/x?p=../y"},
      {"http://h:1/a/b", "/../../x/.", "http://h:1/x/"},
      {"http://h:1/a/b", "..", "http://h:1/"},
  };
  for (const auto& [base, location, resolved] : cases) {
    EXPECT_EQ(ResolveRedirectLocation(base, location), resolved) << base << " + " << location;
  }
}

}  // namespace
