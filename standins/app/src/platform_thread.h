#pragma once
// Running work on the platform thread from an HTTP thread, through the engine.

#include <functional>

namespace standin {
// Runs `work` on the platform thread and returns once it ran; false when it could not run.
bool RunOnPlatformThread(const std::function<void()>& work);
}  // namespace standin
