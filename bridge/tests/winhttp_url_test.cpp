// Which hosts need a name lookup that could wait on the network: the others are looked up
// without a time limit, on the calling thread.

#include "win/winhttp_url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LookupCase {
  std::string url;
  NameLookup lookup;
};

TEST(ParsedUrlTest, OnlyAddressesAndTheLoopbackNameAreLocal) {
  const std::vector<LookupCase> cases = {
      {"http://127.0.0.1:9721/api/v1/mcp", NameLookup::kLocal},
      {"http://10.20.30.255/api/v1/mcp", NameLookup::kLocal},
      {"http://0.0.0.0/api/v1/mcp", NameLookup::kLocal},
      {"http://localhost:9721/api/v1/mcp", NameLookup::kLocal},
      {"http://LocalHost:9721/api/v1/mcp", NameLookup::kLocal},
      {"http://[::1]:9721/api/v1/mcp", NameLookup::kLocal},
      {"https://[fe80::1%25eth0]/api/v1/mcp", NameLookup::kLocal},
      // Names, and forms a resolver may read either as an address or as a name.
      {"http://notes.example/api/v1/mcp", NameLookup::kRemote},
      {"http://localhost.example/api/v1/mcp", NameLookup::kRemote},
      {"http://my-localhost/api/v1/mcp", NameLookup::kRemote},
      {"http://127.0.0.1.example/api/v1/mcp", NameLookup::kRemote},
      {"http://127.1/api/v1/mcp", NameLookup::kRemote},
      {"http://127.0.0.01/api/v1/mcp", NameLookup::kRemote},
      {"http://256.0.0.1/api/v1/mcp", NameLookup::kRemote},
      {"http://1.2.3.4.5/api/v1/mcp", NameLookup::kRemote},
      {"http://1.2.3./api/v1/mcp", NameLookup::kRemote},
      {"http://2130706433/api/v1/mcp", NameLookup::kRemote},
  };
  for (const LookupCase& c : cases) {
    const auto parsed = ParseUrl(c.url);
    ASSERT_TRUE(parsed.ok()) << c.url << ": " << parsed.error().Full();
    EXPECT_EQ(parsed.value().Lookup(), c.lookup) << c.url;
  }
}

}  // namespace
