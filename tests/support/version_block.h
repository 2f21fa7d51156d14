#pragma once
// A program's version block as Windows reads it (GetFileVersionInfoW and VerQueryValueW), for
// the tests that check what each program carries.
#include <windows.h>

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

// The program `name` in the folder of the running test program.
inline std::wstring BesideThisProgram(const std::wstring& name) {
  std::wstring own(MAX_PATH, L'\0');
  own.resize(::GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size())));
  return own.substr(0, own.find_last_of(L"\\/") + 1) + name;
}

}  // namespace vembra_test
