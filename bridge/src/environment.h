#pragma once
// What the bridge reads of its process environment, behind an interface so that the
// configuration logic is tested against a table of environments.

#include <optional>
#include <string>
#include <string_view>

class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value exactly as the system holds it (UTF-16, possibly with unpaired
  // surrogates), or nothing when it is unset. An empty value is set.
  virtual std::optional<std::u16string> Get(std::u16string_view name) const = 0;
};
