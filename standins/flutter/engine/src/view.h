#pragma once
// The view's child window.

#include <windows.h>

#include "engine_state.h"

namespace standin {

HWND CreateViewWindow(FlutterDesktopView* view, int width, int height);
// Repaints the view (null: nothing); any thread.
void InvalidateView(HWND view);

}  // namespace standin
