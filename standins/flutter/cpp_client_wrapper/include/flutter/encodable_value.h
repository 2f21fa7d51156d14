#pragma once
// A value of the standard codec: one of the types the application's side can send.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace flutter {

class EncodableValue;

}  // namespace flutter

// Map keys are ordered by this, not by an operator expression: with C++20's rewritten
// comparisons, `<` on a recursive variant makes the compiler ask whether the variant is
// three-way comparable, which depends on itself (the list holds the value).
template <>
struct std::less<flutter::EncodableValue> {
  bool operator()(const flutter::EncodableValue& lhs, const flutter::EncodableValue& rhs) const;
};

namespace flutter {

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

namespace internal {
using EncodableValueVariant =
    std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                 std::vector<uint8_t>, std::vector<int32_t>, std::vector<int64_t>,
                 std::vector<double>, EncodableList, EncodableMap, std::vector<float>>;
}  // namespace internal

class EncodableValue : public internal::EncodableValueVariant {
 public:
  using super = internal::EncodableValueVariant;
  using super::super;
  using super::operator=;

  // Explicit, as on the platform: `EncodableValue value = {}` and aggregates that leave such
  // a member to `{}` do not compile.
  explicit EncodableValue() = default;
  // Without this a string literal would pick the bool alternative.
  explicit EncodableValue(const char* string) : super(std::string(string)) {}
  EncodableValue& operator=(const char* string) {
    super::operator=(std::string(string));
    return *this;
  }

  bool IsNull() const { return std::holds_alternative<std::monostate>(*this); }

  // The integer held, int32 or int64 alike.
  int64_t LongValue() const {
    if (std::holds_alternative<int32_t>(*this)) return std::get<int32_t>(*this);
    return std::get<int64_t>(*this);
  }

  // Order: by type (alternative index) first, then by value; lists and maps element-wise.
  static bool Less(const EncodableValue& lhs, const EncodableValue& rhs) {
    if (lhs.index() != rhs.index()) return lhs.index() < rhs.index();
    return std::visit(
        [&rhs](const auto& left) -> bool {
          using V = std::decay_t<decltype(left)>;
          const V& right = std::get<V>(rhs);
          if constexpr (std::is_same_v<V, std::monostate>) {
            return false;
          } else if constexpr (std::is_same_v<V, EncodableList>) {
            return std::lexicographical_compare(left.begin(), left.end(), right.begin(),
                                                right.end(), &EncodableValue::Less);
          } else if constexpr (std::is_same_v<V, EncodableMap>) {
            return std::lexicographical_compare(
                left.begin(), left.end(), right.begin(), right.end(),
                [](const auto& a, const auto& b) {
                  if (Less(a.first, b.first)) return true;
                  if (Less(b.first, a.first)) return false;
                  return Less(a.second, b.second);
                });
          } else {
            return left < right;
          }
        },
        static_cast<const super&>(lhs));
  }

  friend bool operator<(const EncodableValue& lhs, const EncodableValue& rhs) {
    return Less(lhs, rhs);
  }
  friend bool operator==(const EncodableValue& lhs, const EncodableValue& rhs) {
    return static_cast<const super&>(lhs) == static_cast<const super&>(rhs);
  }
  friend bool operator!=(const EncodableValue& lhs, const EncodableValue& rhs) {
    return !(lhs == rhs);
  }
};

}  // namespace flutter

inline bool std::less<flutter::EncodableValue>::operator()(
    const flutter::EncodableValue& lhs, const flutter::EncodableValue& rhs) const {
  return flutter::EncodableValue::Less(lhs, rhs);
}
