#pragma once
// What the native window channel's methods do to a window, where it takes more than one call.

#include <windows.h>

// Frameless, covering the whole of the nearest monitor (taskbar area included). The earlier
// style is not kept: the window stays like this until it closes.
void EnterBorderlessFullscreen(HWND window);

// Lets the user move the window as if its title bar had been pressed; returns once the move
// has ended. With no button down there is no move to make, and it returns at once.
void StartDragging(HWND window);
