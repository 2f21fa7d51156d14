#pragma once
// Removes the entries of any container for which a predicate holds (C++17 has no
// std::erase_if).

#include <iterator>

namespace standin {

template <typename Container, typename Drop>
void EraseIf(Container& container, Drop drop) {
  for (auto it = container.begin(); it != container.end();) {
    it = drop(*it) ? container.erase(it) : std::next(it);
  }
}

}  // namespace standin
