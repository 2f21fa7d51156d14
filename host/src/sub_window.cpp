#include "sub_window.h"

#include <flutter/flutter_view_controller.h>
#include <windows.h>

#include "debug_log.h"
#include "program_icon.h"
#include "window_channel.h"

void OnSubWindowCreated(void* flutter_view_controller) {
  DebugLog("[C++] OnSubWindowCreated callback invoked");
  auto* controller = static_cast<flutter::FlutterViewController*>(flutter_view_controller);

  const HWND target_window = ::GetAncestor(controller->view()->GetNativeWindow(), GA_ROOT);

  // One pair for all secondary windows: a window's destruction does not free the icons set
  // on it, and the plug-in tells the host nothing when a window goes.
  const ProgramIconPair& icons = SharedSubWindowIcons();
  if (icons.big_icon) {
    ::SendMessageW(target_window, WM_SETICON, ICON_BIG,
                   reinterpret_cast<LPARAM>(icons.big_icon.get()));
  }
  if (icons.small_icon) {
    ::SendMessageW(target_window, WM_SETICON, ICON_SMALL,
                   reinterpret_cast<LPARAM>(icons.small_icon.get()));
  }

  // The channel object goes at once; its handler stays registered with the engine's messenger.
  OpenWindowChannel(controller->engine()->messenger(), WindowKind::kSecondary, target_window);
}
