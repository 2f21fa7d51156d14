#pragma once
// Engines: running one (which loads and starts the application), its frames, and its end.

#include "engine_state.h"

namespace standin {

bool RunEngine(FlutterDesktopEngine* engine, const char* entry_point);
// Renders a frame soon, from the platform thread's loop (once however often it is asked
// before then), and then runs the next-frame callbacks.
void ScheduleFrame(FlutterDesktopEngine* engine);
// The application stops before anything else of the engine ends.
void StopApplication(FlutterDesktopEngine* engine);
void DestroyEngine(FlutterDesktopEngine* engine);

}  // namespace standin
