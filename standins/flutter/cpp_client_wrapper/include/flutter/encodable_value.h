#pragma once
// A value of the standard codec: one of the types the application's side can send, or a
// custom value that only a codec extension knows how to write.

#include <any>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// CustomEncodableValue::type() needs RTTI: on by itself when the compiler has it (GCC and
// clang say so with __GXX_RTTI, the platform's compiler with _CPPRTTI); a project may still
// set FLUTTER_ENABLE_RTTI to 0 or 1 itself.
#ifndef FLUTTER_ENABLE_RTTI
#if defined(__GXX_RTTI) || defined(_CPPRTTI)
#define FLUTTER_ENABLE_RTTI 1
#endif
#endif

#if defined(FLUTTER_ENABLE_RTTI) && FLUTTER_ENABLE_RTTI
#include <typeinfo>
#endif

namespace flutter {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

// A value of a type of the plug-in's own, carried in an EncodableValue. The standard codec
// does not write it: a serializer derived from StandardCodecSerializer must (see
// standard_codec_serializer.h).
class CustomEncodableValue {
 public:
  explicit CustomEncodableValue(const std::any& value) : value_(value) {}
  ~CustomEncodableValue() = default;

  // So that std::any_cast reads it directly.
  operator std::any&() { return value_; }
  operator const std::any&() const { return value_; }

#if defined(FLUTTER_ENABLE_RTTI) && FLUTTER_ENABLE_RTTI
  const std::type_info& type() const noexcept { return value_.type(); }
#endif

  // Only so that an EncodableValue can be a map key: two custom values are ordered, and
  // equal, by their addresses. Do not use custom values as keys.
  bool operator<(const CustomEncodableValue& other) const { return this < &other; }
  bool operator==(const CustomEncodableValue& other) const { return this == &other; }

 private:
  std::any value_;
};

namespace internal {
// The order of the alternatives is the order values of different types compare in.
using EncodableValueVariant =
    std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                 std::vector<uint8_t>, std::vector<int32_t>, std::vector<int64_t>,
                 std::vector<double>, EncodableList, EncodableMap, CustomEncodableValue,
                 std::vector<float>>;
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

  // By type (alternative index) first, then by value; lists and maps element-wise. As on the
  // platform, this is the variant's own comparison, which C++20's rewritten comparisons
  // cannot resolve for a variant that holds itself: include this header as C++17.
  friend bool operator<(const EncodableValue& lhs, const EncodableValue& rhs) {
    return static_cast<const super&>(lhs) < static_cast<const super&>(rhs);
  }
  friend bool operator==(const EncodableValue& lhs, const EncodableValue& rhs) {
    return static_cast<const super&>(lhs) == static_cast<const super&>(rhs);
  }
  friend bool operator!=(const EncodableValue& lhs, const EncodableValue& rhs) {
    return !(lhs == rhs);
  }
};

}  // namespace flutter
