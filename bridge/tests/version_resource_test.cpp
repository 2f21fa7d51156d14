// The version block of vembra_mcp.exe as Windows reads it: the product's version, and the same
// company and product names as the host, whose words also name the secure store's folders.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vembra_version.h"
#include "version_block.h"

namespace {

// The version header's texts are plain ASCII.
std::wstring Wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

TEST(BridgeVersionBlock, CarriesTheProductVersionAndNames) {
  const std::optional<vembra_test::VersionBlock> block =
      vembra_test::ReadVersionBlock(vembra_test::BesideThisProgram(L"vembra_mcp.exe"));
  ASSERT_TRUE(block) << "vembra_mcp.exe has no version block";

  const std::optional<vembra_test::ProductVersion> version = vembra_test::ExpectedProductVersion();
  ASSERT_TRUE(version) << "the build gave no product version to expect";

  const VS_FIXEDFILEINFO& fixed = block->fixed;
  EXPECT_EQ(fixed.dwFileVersionMS, version->MostSignificant());
  EXPECT_EQ(fixed.dwFileVersionLS, version->LeastSignificant());
  EXPECT_EQ(fixed.dwProductVersionMS, fixed.dwFileVersionMS);
  EXPECT_EQ(fixed.dwProductVersionLS, fixed.dwFileVersionLS);
  EXPECT_EQ(fixed.dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
  EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(block->translation, (std::vector<WORD>{0x0409, 0x04E4}));

  const std::map<std::wstring, std::wstring> expected = {
      {L"CompanyName", L"Pellumar LLC"},
      {L"FileDescription", L"Vembra Notes MCP bridge"},
      {L"FileVersion", version->Text()},
      {L"InternalName", L"vembra_mcp"},
      {L"LegalCopyright", Wide(VEMBRA_LEGAL_COPYRIGHT)},
      {L"OriginalFilename", L"vembra_mcp.exe"},
      {L"ProductName", L"Vembra Notes"},
      {L"ProductVersion", version->Text()}};
  EXPECT_EQ(block->strings, expected);
}

}  // namespace
