#pragma once
// "standin/window_manager/events", an event channel: while the application listens, the size
// of the main window's client area, first at the listen ({"event": "size", "width",
// "height"}) and then at each change ({"event": "resize", ...}). A listen without a window
// to watch fails with "no_window".

#include <flutter/plugin_registrar_windows.h>

namespace standin {

// Adds the channel's plug-in object to the registrar, which keeps it until the engine ends.
void AddWindowEvents(flutter::PluginRegistrarWindows* registrar);

}  // namespace standin
