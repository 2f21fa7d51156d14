/*
 * Loads the executable's icon without LR_SHARED, so each result is a separate icon for its owner
 * to destroy, and fills the shared pair by halves, so one failed size leaves the other usable.
 */
#include "program_icon.h"

win32::OwnedIcon LoadProgramIcon(int width_metric, int height_metric) {
  return win32::OwnedIcon(static_cast<HICON>(::LoadImageW(
      ::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIconResource), IMAGE_ICON,
      ::GetSystemMetrics(width_metric), ::GetSystemMetrics(height_metric), LR_DEFAULTCOLOR)));
}

const ProgramIconPair& SharedSubWindowIcons() {
  // Only ever touched on the thread of the message loop.
  static ProgramIconPair icons;
  if (!icons.big_icon) icons.big_icon = LoadProgramIcon(SM_CXICON, SM_CYICON);
  if (!icons.small_icon) icons.small_icon = LoadProgramIcon(SM_CXSMICON, SM_CYSMICON);
  return icons;
}
