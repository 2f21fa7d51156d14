#include "window_list.h"

#include <map>

namespace standin {
namespace {

std::map<int64_t, std::unique_ptr<SecondaryWindow>>& Windows() {
  // Never destroyed: at process exit the engines are not ended from a static destructor.
  static auto* windows = new std::map<int64_t, std::unique_ptr<SecondaryWindow>>();
  return *windows;
}

}  // namespace

SecondaryWindow* KeepSecondaryWindow(std::unique_ptr<SecondaryWindow> window) {
  SecondaryWindow* kept = window.get();
  Windows()[kept->id()] = std::move(window);
  return kept;
}

SecondaryWindow* FindSecondaryWindow(int64_t id) {
  auto it = Windows().find(id);
  return it == Windows().end() ? nullptr : it->second.get();
}

void ForgetSecondaryWindow(SecondaryWindow* window) {
  auto it = Windows().find(window->id());
  if (it != Windows().end() && it->second.get() == window) {
    std::unique_ptr<SecondaryWindow> owned = std::move(it->second);
    Windows().erase(it);
  }
}

}  // namespace standin
