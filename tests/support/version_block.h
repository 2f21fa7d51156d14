#pragma once
// A program's version block as Windows reads it (GetFileVersionInfoW and VerQueryValueW), for
// the tests that check what each program carries.
#include <windows.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace vembra_test
