#pragma once
// The secondary windows that the multi-window plug-in owns, on the platform thread.

#include <cstdint>

namespace standin {

class SecondaryWindow;

// Releases a window that is being destroyed (called from its WM_NCDESTROY).
void ForgetSecondaryWindow(SecondaryWindow* window);

}  // namespace standin
