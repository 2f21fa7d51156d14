#pragma once
// The secondary windows that the multi-window plug-in owns, by id, on the platform thread.

#include <cstdint>
#include <memory>

#include "secondary_window.h"

namespace standin {

// Keeps the window until it is destroyed; yields it.
SecondaryWindow* KeepSecondaryWindow(std::unique_ptr<SecondaryWindow> window);

// The window with that id, or null when it is gone.
SecondaryWindow* FindSecondaryWindow(int64_t id);

// Releases a window that is being destroyed (called from its WM_NCDESTROY).
void ForgetSecondaryWindow(SecondaryWindow* window);

}  // namespace standin
