#pragma once
// Workaround, for the stand-ins only: writing a std::unique_ptr<flutter::EncodableValue> to a
// stream, which the platform's event_channel.h does and GCC 12's library allows from C++20 on
// only (while the platform's encodable_value.h does not compile as C++20). Without it no C++17
// code that sets an EventChannel<EncodableValue>'s stream handler compiles with this toolchain.
// Include it before <flutter/event_channel.h>. The host never needs it.

#include <memory>
#include <ostream>

#if __cplusplus < 202002L
namespace flutter {

class EncodableValue;

// Found by argument-dependent lookup, wherever the event channel's template is instantiated;
// writes the pointer, as C++20's operator does.
template <typename CharT, typename Traits, typename Deleter>
std::basic_ostream<CharT, Traits>& operator<<(
    std::basic_ostream<CharT, Traits>& stream,
    const std::unique_ptr<EncodableValue, Deleter>& pointer) {
  return stream << static_cast<const void*>(pointer.get());
}

}  // namespace flutter
#endif
