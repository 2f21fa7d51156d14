#pragma once
// The signed-in user's roaming application-data folder, from the shell's known folders.

#include <string>

#include "../bridge_error.h"

// The folder as the shell returns it, UTF-16 without any conversion.
Result<std::u16string> LookUpRoamingAppData();
