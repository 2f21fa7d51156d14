#pragma once
// The program's icon (group 101), loaded at the sizes that windows show.

#include <windows.h>

#include "win32/owners.h"

// Icon group of the executable: the window class icon and every window's big and small icon.
inline constexpr int kProgramIconResource = 101;

// The program's icon (resource 101 of the executable) at the system size given by two
// GetSystemMetrics indexes; empty when it cannot be loaded.
win32::OwnedIcon LoadProgramIcon(int width_metric, int height_metric);

// One big and one small program icon.
struct ProgramIconPair {
  win32::OwnedIcon big_icon;
  win32::OwnedIcon small_icon;
};

// The pair every secondary window shows. Loaded on first use and shared for the rest of
// the process, so that opening and closing windows costs no GDI objects; a size that did
// not load is tried again at the next use.
const ProgramIconPair& SharedSubWindowIcons();
