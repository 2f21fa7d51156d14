/*
 * Passes a std::function by address through the engine's plain callback, without a copy, which
 * relies on the engine call not returning before the work has run.
 */
#include "platform_thread.h"

#include "standin_dart.h"

namespace standin {
namespace {
void RunWork(void* context) { (*static_cast<const std::function<void()>*>(context))(); }
}  // namespace

bool RunOnPlatformThread(const std::function<void()>& work) {
  return StandinRunOnPlatformThread(RunWork, const_cast<std::function<void()>*>(&work));
}

}  // namespace standin
