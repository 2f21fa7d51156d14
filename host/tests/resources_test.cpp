// The resources of vembranotes.exe as Windows reads them: version block, icon group 101 and
// manifest, all in U.S. English.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "version_block.h"
#include "win32/owners.h"

namespace {

constexpr WORD kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

std::wstring ProgramPath() { return vembra_test::BesideThisProgram(L"vembranotes.exe"); }

// Opens the program file as data, so none of its code runs, and keeps it loaded for the length of
// the test.
class ProgramResources : public testing::Test {
 protected:
  void SetUp() override {
    module.reset(::LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module) << "cannot load the program as data";
  }

  // Bytes of one resource in U.S. English, empty when there is none.
  std::vector<BYTE> Resource(LPCWSTR type, LPCWSTR name) {
    // Asks for U.S. English by name, so a resource stored just in another language counts as
    // missing.
    HRSRC info = ::FindResourceExW(module.get(), type, name, kUsEnglish);
    if (info == nullptr) return {};
    // The pointer leads into the loaded module and needs no release. The bytes are copied, so the
    // result does not depend on the module staying loaded.
    const BYTE* data = static_cast<const BYTE*>(::LockResource(::LoadResource(module.get(), info)));
    return std::vector<BYTE>(data, data + ::SizeofResource(module.get(), info));
  }

  win32::OwnedLibrary module;
};

TEST_F(ProgramResources, VersionBlockCarriesTheProductVersionAndNames) {
  ASSERT_FALSE(Resource(RT_VERSION, MAKEINTRESOURCEW(1)).empty())
      << "no version block in U.S. English";
  vembra_test::ExpectProductVersionBlock(L"vembranotes.exe",
                                         {L"Vembra Notes", L"Vembra Notes", L"vembranotes.exe"});
}

#pragma pack(push, 2)
// With 2-byte packing the header takes 6 bytes and an entry 14. Without it the DWORD in the entry
// would pad it to 16, and entries after the first would be read from the wrong place.
struct IconGroupHeader {
  WORD reserved;
  WORD type;
  WORD count;
};
struct IconGroupEntry {
  BYTE width;
  BYTE height;
  BYTE colour_count;
  BYTE reserved;
  WORD planes;
  WORD bit_count;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

// The size is checked before the header is read and again before the entries are: four of them
// make 6 + 4 * 14 = 62 bytes. The order of the sizes is part of the check.
TEST_F(ProgramResources, IconGroup101HoldsFourSizesAt32Bits) {
  const std::vector<BYTE> group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(101));
  ASSERT_GE(group.size(), sizeof(IconGroupHeader));
  const auto* header = reinterpret_cast<const IconGroupHeader*>(group.data());
  ASSERT_EQ(header->count, 4);
  ASSERT_EQ(group.size(), sizeof(IconGroupHeader) + 4 * sizeof(IconGroupEntry));
  const auto* entries = reinterpret_cast<const IconGroupEntry*>(group.data() + sizeof(IconGroupHeader));
  const int sizes[] = {16, 32, 48, 256};
  for (int i = 0; i < 4; ++i) {
    // A byte cannot hold 256, so the format stores that size as 0.
    const int width = entries[i].width == 0 ? 256 : entries[i].width;
    const int height = entries[i].height == 0 ? 256 : entries[i].height;
    EXPECT_EQ(width, sizes[i]);
    EXPECT_EQ(height, sizes[i]);
    EXPECT_EQ(entries[i].bit_count, 32);
    // The entry names its image by id. The image is a resource of its own, whose real size must
    // match the size the group states.
    EXPECT_EQ(Resource(RT_ICON, MAKEINTRESOURCEW(entries[i].id)).size(), entries[i].bytes);
  }
}

// Searches for exact text, so other quotes or spacing in the manifest would fail as well. The tag
// ends around PerMonitorV2 make it the complete value: a list such as "PerMonitorV2, PerMonitor"
// does not match. A missing manifest gives an empty string, and all the searches fail.
TEST_F(ProgramResources, ManifestAsksForInvokerLevelAndPerMonitorV2) {
  const std::vector<BYTE> bytes = Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
  const std::string manifest(bytes.begin(), bytes.end());
  for (const char* needle :
       {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2</dpiAwareness>",
        "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"}) {
    EXPECT_NE(manifest.find(needle), std::string::npos) << needle;
  }
}

}  // namespace
