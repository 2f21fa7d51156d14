#pragma once
// The tests' process environment: variables from a map, and every name that was read noted, so
// that a test can tell which variables the code under test looked at.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "environment.h"

class MapEnvironment final : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::u16string, std::u16string> values)
      : values_(std::move(values)) {}

  void Set(std::u16string name, std::u16string value) {
    values_[std::move(name)] = std::move(value);
  }

  std::optional<std::u16string> Get(std::u16string_view name) const override {
    reads_.emplace_back(name);
    const auto found = values_.find(std::u16string(name));
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }

  bool WasRead(std::u16string_view name) const {
    return std::find(reads_.begin(), reads_.end(), name) != reads_.end();
  }

 private:
  std::map<std::u16string, std::u16string> values_;
  mutable std::vector<std::u16string> reads_;
};
