#pragma once
// How the bridge shows an operating-system error: "{description} (os error {code})".

#include <cstdint>
#include <string>

std::string DescribeOsError(uint32_t code);
