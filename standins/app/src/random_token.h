#pragma once
// The agent API token that the application stores in its secure store.

#include <string>

namespace standin {
// A fresh agent API token: 32 random bytes from the system generator, as lower-case hex.
// Empty when the generator fails.
std::string MakeRandomToken();
}  // namespace standin
