#pragma once
// A program's version block as Windows reads it (GetFileVersionInfoW and VerQueryValueW), and
// the check that both programs' version tests make of it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vembra_version.h"

namespace vembra_test {

struct VersionBlock {
  VS_FIXEDFILEINFO fixed{};
  std::vector<WORD> translation;  // language and code page pairs
  // Every value of the string table "040904e4" that the program has, by key.
  std::map<std::wstring, std::wstring> strings;
};

// The standard keys of a string table.
inline const wchar_t* const kVersionStringKeys[] = {
    L"CompanyName",  L"FileDescription",  L"FileVersion", L"InternalName",
    L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion"};

// The version block of the program at `path`, or nothing when it has none.
inline std::optional<VersionBlock> ReadVersionBlock(const std::wstring& path) {
  DWORD ignored = 0;
  std::vector<BYTE> data(::GetFileVersionInfoSizeW(path.c_str(), &ignored));
  if (data.empty() ||
      !::GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(data.size()), data.data()))
    return std::nullopt;
  VersionBlock block;
  void* value = nullptr;
  UINT size = 0;
  if (!::VerQueryValueW(data.data(), L"\\", &value, &size) || size < sizeof(VS_FIXEDFILEINFO))
    return std::nullopt;
  block.fixed = *static_cast<VS_FIXEDFILEINFO*>(value);
  if (::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &size)) {
    const WORD* words = static_cast<const WORD*>(value);
    block.translation.assign(words, words + size / sizeof(WORD));
  }
  for (const wchar_t* key : kVersionStringKeys) {
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904e4\\") + key;
    if (::VerQueryValueW(data.data(), query.c_str(), &value, &size))
      block.strings[key] = static_cast<const wchar_t*>(value);
  }
  return block;
}

// The product's version: four numbers of 16 bits each.
struct ProductVersion {
  WORD major = 0;
  WORD minor = 0;
  WORD patch = 0;
  WORD build = 0;

  // The two halves of a version resource's fixed part.
  DWORD MostSignificant() const { return MAKELONG(minor, major); }
  DWORD LeastSignificant() const { return MAKELONG(build, patch); }
  // As people read it and the string table carries it: "1.0.1+3035".
  std::wstring Text() const {
    return std::to_wstring(major) + L"." + std::to_wstring(minor) + L"." + std::to_wstring(patch) +
           L"+" + std::to_wstring(build);
  }
};

// "major.minor.patch.build" as the root CMakeLists.txt writes it; nothing for anything else.
inline std::optional<ProductVersion> ParseProductVersion(const char* dotted) {
  WORD fields[4] = {};
  const char* next = dotted;
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(next, &end, 10);
    if (end == next || value > 0xFFFF || *end != (i < 3 ? '.' : '\0')) return std::nullopt;
    fields[i] = static_cast<WORD>(value);
    next = end + 1;
  }
  return ProductVersion{fields[0], fields[1], fields[2], fields[3]};
}

// The version that the build read from the root CMakeLists.txt's own text for the tests, apart
// from the generated header that the resource scripts take theirs from.
inline std::optional<ProductVersion> ExpectedProductVersion() {
#ifdef VEMBRA_EXPECTED_VERSION
  return ParseProductVersion(VEMBRA_EXPECTED_VERSION);
#else
  return std::nullopt;
#endif
}

// The program `name` in the folder of the running test program.
inline std::wstring BesideThisProgram(const std::wstring& name) {
  std::wstring own(MAX_PATH, L'\0');
  own.resize(::GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size())));
  return own.substr(0, own.find_last_of(L"\\/") + 1) + name;
}

// What a program's own version strings say of it; the rest of its block is the product's.
struct ProgramNames {
  std::wstring file_description;
  std::wstring internal_name;
  std::wstring original_filename;
};

// The version block of the program `file_name`, beside the test program: the product's version
// as the root CMakeLists.txt spells it in both halves of the fixed part and in the strings, the
// company and product names, U.S. English with the Windows Latin-1 code page, and the notice
// that the generated header gave the resource script.
inline void ExpectProductVersionBlock(const std::wstring& file_name, const ProgramNames& names) {
  const std::optional<VersionBlock> block = ReadVersionBlock(BesideThisProgram(file_name));
  ASSERT_TRUE(block) << "no version block in the program";
  const std::optional<ProductVersion> version = ExpectedProductVersion();
  ASSERT_TRUE(version) << "the build gave no product version to expect";

  const VS_FIXEDFILEINFO& fixed = block->fixed;
  EXPECT_EQ(fixed.dwFileVersionMS, version->MostSignificant());
  EXPECT_EQ(fixed.dwFileVersionLS, version->LeastSignificant());
  EXPECT_EQ(fixed.dwProductVersionMS, version->MostSignificant());
  EXPECT_EQ(fixed.dwProductVersionLS, version->LeastSignificant());
  EXPECT_EQ(fixed.dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed.dwFileFlags, 0u);
  EXPECT_EQ(fixed.dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
  EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed.dwFileSubtype, 0u);
  EXPECT_EQ(block->translation, (std::vector<WORD>{0x0409, 0x04E4}));

  const char* const notice = VEMBRA_LEGAL_COPYRIGHT;  // plain ASCII
  const std::map<std::wstring, std::wstring> expected = {
      {L"CompanyName", L"Pellumar LLC"},
      {L"FileDescription", names.file_description},
      {L"FileVersion", version->Text()},
      {L"InternalName", names.internal_name},
      {L"LegalCopyright", std::wstring(notice, notice + std::strlen(notice))},
      {L"OriginalFilename", names.original_filename},
      {L"ProductName", L"Vembra Notes"},
      {L"ProductVersion", version->Text()}};
  EXPECT_EQ(block->strings, expected);
}

}  // namespace vembra_test
