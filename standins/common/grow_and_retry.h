#pragma once
// Reading what a Win32 or engine function copies into a buffer of a size the caller picks.

#include <algorithm>
#include <cstddef>

namespace standin {

// fill(data, capacity) copies up to capacity items and yields how many there are; while that
// is more than capacity, the buffer grows and fill runs again. The result holds them all.
template <typename Container, typename Fill>
Container GrowAndRetry(Fill fill, size_t capacity = 64) {
  Container items;
  for (;;) {
    items.resize(capacity);
    const size_t count = fill(items.data(), items.size());
    if (count <= capacity) {
      items.resize(count);
      return items;
    }
    capacity = std::max(count, capacity * 2);
  }
}

}  // namespace standin
