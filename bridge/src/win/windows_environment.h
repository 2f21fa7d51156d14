#pragma once
// The process environment, read with GetEnvironmentVariableW.

#include "environment.h"

class WindowsEnvironment final : public Environment {
 public:
  std::optional<std::u16string> Get(std::u16string_view name) const override;
};
