#pragma once
// The stand-in's failure switches, read from the environment (see standin_switches.h).

#include <windows.h>

#include <vector>

namespace standin {

// A window message that the view controller claims (STANDIN_CLAIM_MESSAGE), and its result.
struct ClaimedMessage {
  UINT message;
  LRESULT result;
};

// True when the variable is set to anything but "" and "0".
bool SwitchOn(const wchar_t* name);
// The pairs of STANDIN_CLAIM_MESSAGE; malformed pairs are left out.
std::vector<ClaimedMessage> ReadClaimedMessages();

}  // namespace standin
