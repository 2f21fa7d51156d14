#pragma once
// The application instances running in this process, one per engine: what each was started
// with. Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace standin {

struct AppInstance {
  uint64_t engine_id = 0;
  bool is_main = false;
  std::vector<std::string> arguments;  // entrypoint arguments, in order
};

void AddAppInstance(const AppInstance& instance);
void RemoveAppInstance(uint64_t engine_id);
std::vector<AppInstance> AppInstances();
// The engine of the secondary window with that id ("multi_window", "<id>", ...), if started.
std::optional<uint64_t> EngineOfSecondaryWindow(int64_t window_id);

}  // namespace standin
