#pragma once
// Stand-in only: how the stand-in engine starts the stand-in application that it loads
// from the project's compiled-application path. Nothing of the product includes this.

#include <stddef.h>
#include <stdint.h>

#include "flutter_windows.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  size_t struct_size;
  FlutterDesktopEngineRef engine;
  FlutterDesktopMessengerRef messenger;
  const char* entrypoint;  // null for the default entrypoint
  int argc;                // entrypoint arguments, UTF-8, in order
  const char** argv;
  // Text that the engine's view paints (the application's state), UTF-8.
  void (*set_status_text)(FlutterDesktopEngineRef engine, const char* text);
  // Added later; read them only when struct_size covers them.
  uint64_t engine_id;  // the engine's process-wide id (see standin_dart.h), never reused
  int is_main;         // 1 for the first engine of the process (the host's main window)
} StandinAppLaunch;

// Exported by the application library. The engine calls Start on the platform thread once
// the engine runs (from its message loop, after the call that ran it has returned), and
// Stop before the engine ends. The launch data lives until Stop.
typedef void* (*StandinAppStartFn)(const StandinAppLaunch* launch);
typedef void (*StandinAppStopFn)(void* app);
#define STANDIN_APP_START_NAME "StandinAppStart"
#define STANDIN_APP_STOP_NAME "StandinAppStop"

#ifdef __cplusplus
}
#endif
