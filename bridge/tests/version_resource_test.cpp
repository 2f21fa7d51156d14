// The version block of vembra_mcp.exe as Windows reads it: the product's version, and the same
// company and product names as the host, whose words also name the secure store's folders.
#include <gtest/gtest.h>

#include "version_block.h"

namespace {

TEST(BridgeVersionBlock, CarriesTheProductVersionAndNames) {
  vembra_test::ExpectProductVersionBlock(
      L"vembra_mcp.exe", {L"Vembra Notes MCP bridge", L"vembra_mcp", L"vembra_mcp.exe"});
}

}  // namespace
