/*
 * Keeps one process-wide list of application instances behind a single mutex. New entries go to
 * the end, so the list is in the order of adding. Readers get copies or plain ids, so no reference
 * into the vector outlives the lock.
 */
#include "app_instances.h"

#include <algorithm>
#include <mutex>

#include "slim_lock.h"

namespace standin {
namespace {

SlimMutex g_mutex;  // taken by HTTP threads while the platform thread adds and removes
std::vector<AppInstance>& Instances() {
  static auto* instances = new std::vector<AppInstance>();  // outlives every thread
  return *instances;
}

}  // namespace

void AddAppInstance(const AppInstance& instance) {
  std::lock_guard lock(g_mutex);
  Instances().push_back(instance);
}

void RemoveAppInstance(uint64_t engine_id) {
  std::lock_guard lock(g_mutex);
  auto& instances = Instances();
  instances.erase(std::remove_if(instances.begin(), instances.end(),
                                 [&](const AppInstance& a) { return a.engine_id == engine_id; }),
                  instances.end());
}

std::vector<AppInstance> AppInstances() {
  std::lock_guard lock(g_mutex);
  return Instances();
}

std::optional<uint64_t> EngineOfSecondaryWindow(int64_t window_id) {
  std::lock_guard lock(g_mutex);
  for (const AppInstance& a : Instances()) {
    // Compares text with text: window 7 matches only the argument "7", not "07". The size check
    // comes first because the arguments may be empty.
    if (a.arguments.size() >= 2 && a.arguments[0] == "multi_window" &&
        a.arguments[1] == std::to_string(window_id))
      return a.engine_id;
  }
  return std::nullopt;
}

}  // namespace standin
