// Stand-in failure switches from the environment (see standin_switches.h).
#include <cerrno>
#include <cstdlib>
#include <string>

#include "switches.h"

#include "environment.h"
#include "standin_switches.h"

namespace standin {
namespace {

// Turns environment variables into on/off switches and a list of message/result pairs. An unset
// variable reads as empty text, which means off or no pairs. Nothing is cached here: each call
// asks for its variable again.
std::wstring ReadVariable(const wchar_t* name) { return EnvironmentValue(name).value_or(L""); }

bool ParseNumber(const std::wstring& text, long long* value) {
  // On empty text wcstoll would stop at the start, pass the end check below and yield 0.
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  errno = 0;
  long long parsed = std::wcstoll(text.c_str(), &end, 0);  // base 0: decimal or 0x hex
  if (errno != 0 || end != text.c_str() + text.size()) return false;
  *value = parsed;
  return true;
}

}  // namespace

bool SwitchOn(const wchar_t* name) {
  std::wstring value = ReadVariable(name);
  return !value.empty() && value != L"0";
}

std::vector<ClaimedMessage> ReadClaimedMessages() {
  std::vector<ClaimedMessage> claims;
  std::wstring all = ReadVariable(STANDIN_CLAIM_MESSAGE_VAR);
  size_t start = 0;
  // "0x10:5;bad;32:7" yields {16, 5} and {32, 7}. The last piece ends at all.size(), so start then
  // passes it and the loop stops.
  while (start <= all.size() && !all.empty()) {
    size_t end = all.find(L';', start);
    if (end == std::wstring::npos) end = all.size();
    std::wstring pair = all.substr(start, end - start);
    size_t colon = pair.find(L':');
    long long message = 0;
    long long result = 0;
    if (colon != std::wstring::npos && ParseNumber(pair.substr(0, colon), &message) &&
        ParseNumber(pair.substr(colon + 1), &result)) {
      claims.push_back({static_cast<UINT>(message), static_cast<LRESULT>(result)});
    }
    start = end + 1;
  }
  return claims;
}

}  // namespace standin
