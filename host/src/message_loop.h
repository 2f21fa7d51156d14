#pragma once

#include "win32_window.h"

// Runs the thread's messages until the quit message comes, or until main_window has no native
// window any more: a nested loop that ran when the main window went (the system's move loop of
// a window drag, say) may have taken the quit message for itself.
void RunMessageLoop(Win32Window& main_window);

// For the end of the main window, on its thread. A nested loop that takes the quit message may
// return into a wait that no other message ends (when it ran inside a sent message). From now
// on the thread's loop is woken now and then, until RunMessageLoop has seen the window gone.
void WakeMessageLoopUntilItEnds();
