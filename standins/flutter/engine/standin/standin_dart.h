#pragma once
// Stand-in only: the application side ("Dart side") of the stand-in engine, exported by
// flutter_windows.dll next to its public C interface. The stand-in application (app.so),
// the plug-in stand-ins and tests use it; nothing of the product includes this.
//
// Threads. The platform thread is the thread that created the first engine (the host's
// message-loop thread). Engines, messengers and windows belong to it: every function below
// that takes a FlutterDesktopEngineRef must be called on it. Functions that take a
// StandinEngineId (plain number, never reused) may be called from any thread; they look
// the engine up on the platform thread, so an engine that has ended is reported, not touched.
//
// Messages, both directions, carry the bytes of the standard method codec (see the
// wrapper's <flutter/standard_method_codec.h>); an empty reply (null, 0) means "not
// implemented" or "no handler on that channel".
//
//   app -> native: StandinDartSendToNative (platform thread) or StandinDartCallNative (any
//     other thread, waits for the reply). The message reaches the handler that the native
//     side set with FlutterDesktopMessengerSetCallback on that engine's messenger (for
//     example a flutter::MethodChannel's handler). No handler: empty reply at once.
//   native -> app: FlutterDesktopMessengerSend[WithReply] on an engine's messenger is
//     delivered, from the platform thread's message loop after the sending call returned,
//     to the handler that the application set with StandinDartSetMessageHandler for that
//     engine and channel. The application answers once with StandinDartRespond (any time
//     later, on the platform thread). No handler: empty reply.
//   An answer still owed when its engine ends is dropped: the waiting reply callback is then
//   never called, and a late answer is ignored.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include "flutter_export.h"
#include "flutter_windows.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint64_t StandinEngineId;

// ---- (c) the platform thread -------------------------------------------------------------

typedef void (*StandinPlatformTask)(void* context);

// Runs task(context) on the platform thread and returns once it has run. On the platform
// thread itself it runs at once. False (task not run) when no engine was ever created.
// While the calling thread waits, the platform thread must be in its message loop: never
// wait (join, WaitForSingleObject) on the platform thread for a thread that may be inside
// this call; use StandinWaitPumpingPlatformCalls there instead.
FLUTTER_EXPORT bool StandinRunOnPlatformThread(StandinPlatformTask task, void* context);

// Queues task(context) to run later from the platform thread's message loop. False when no
// engine was ever created.
FLUTTER_EXPORT bool StandinPostToPlatformThread(StandinPlatformTask task, void* context);

// Waits for a handle (for example a worker thread to end) on the platform thread while still
// running the calls that other threads make with StandinRunOnPlatformThread. Returns what
// WaitForSingleObject would (WAIT_OBJECT_0, WAIT_TIMEOUT, WAIT_FAILED).
FLUTTER_EXPORT DWORD StandinWaitPumpingPlatformCalls(HANDLE handle, DWORD timeout_ms);

// ---- (a) application -> native ------------------------------------------------------------

// reply gets the native handler's answer (data null and size 0: not implemented / no handler).
typedef void (*StandinDartReplyFn)(const uint8_t* data, size_t size, void* user_data);

// Platform thread. Delivers the message at once to the engine's native handler of that
// channel; reply (may be null) is called when the native side answers, possibly before
// this returns. False when engine is not a live engine (reply is then never called).
FLUTTER_EXPORT bool StandinDartSendToNative(FlutterDesktopEngineRef engine, const char* channel,
                                            const uint8_t* message, size_t message_size,
                                            StandinDartReplyFn reply, void* user_data);

typedef struct {
  uint8_t* data;  // owned by the engine library: release with StandinFreeBuffer
  size_t size;
} StandinBuffer;

FLUTTER_EXPORT void StandinFreeBuffer(StandinBuffer* buffer);

typedef enum {
  STANDIN_CALL_OK = 0,            // *reply holds the answer (size 0: not implemented)
  STANDIN_CALL_NO_ENGINE = 1,     // no live engine with that id
  STANDIN_CALL_TIMEOUT = 2,       // no answer in time (a late answer is dropped)
  STANDIN_CALL_WRONG_THREAD = 3,  // called on the platform thread (would wait for itself)
  STANDIN_CALL_NO_PLATFORM = 4,   // no engine was ever created
} StandinCallStatus;

// Any thread except the platform thread (for example an HTTP server thread): sends the
// message to the engine's native handler on the platform thread and waits for the answer.
// Like StandinRunOnPlatformThread it also goes through while the platform thread waits in
// StandinWaitPumpingPlatformCalls. timeout_ms may be INFINITE.
FLUTTER_EXPORT StandinCallStatus StandinDartCallNative(StandinEngineId engine,
                                                       const char* channel,
                                                       const uint8_t* message,
                                                       size_t message_size,
                                                       DWORD timeout_ms, StandinBuffer* reply);

// ---- (b) native -> application ------------------------------------------------------------

typedef struct StandinDartPendingReply* StandinDartReplyRef;

typedef void (*StandinDartMessageHandler)(FlutterDesktopEngineRef engine, const char* channel,
                                          const uint8_t* message, size_t message_size,
                                          StandinDartReplyRef reply, void* user_data);

// Platform thread. Sets (null handler: removes) the application's handler of one channel
// on one engine. Handlers end with their engine.
FLUTTER_EXPORT void StandinDartSetMessageHandler(FlutterDesktopEngineRef engine,
                                                 const char* channel,
                                                 StandinDartMessageHandler handler,
                                                 void* user_data);

// Platform thread. Answers a message once (data null, size 0: not implemented). A second
// answer, or an answer after the engine ended, is ignored.
FLUTTER_EXPORT void StandinDartRespond(StandinDartReplyRef reply, const uint8_t* data,
                                       size_t size);

// ---- (d) status text ----------------------------------------------------------------------

// Any thread. The text (UTF-8) that the engine's view paints under its title.
FLUTTER_EXPORT void StandinSetStatusText(StandinEngineId engine, const char* text);
// Any thread. Copies the current text (UTF-8, terminated, cut to capacity); false when there
// is no live engine with that id.
FLUTTER_EXPORT bool StandinGetStatusText(StandinEngineId engine, char* text, size_t capacity);

// ---- (e) live engines ---------------------------------------------------------------------

typedef struct {
  StandinEngineId id;
  FlutterDesktopEngineRef engine;  // use only on the platform thread
  int is_main;                     // first engine of the process (the host's main window)
  int running;                     // run (by FlutterDesktopEngineRun or its view controller)
  int has_application;             // the application library was found and started
  HWND view;                       // the view's child window, or null (no view controller)
  HWND root;                       // GetAncestor(view, GA_ROOT), or null
} StandinEngineInfo;

// Any thread. Fills up to capacity entries, oldest engine first; returns the number of live
// engines (may exceed capacity).
FLUTTER_EXPORT size_t StandinEnumerateEngines(StandinEngineInfo* engines, size_t capacity);

// What the engine was given at creation (FlutterDesktopEngineProperties), as kept by it.
typedef struct {
  wchar_t assets_path[MAX_PATH];       // as passed, not resolved ("data\\flutter_assets")
  wchar_t icu_data_path[MAX_PATH];
  wchar_t aot_library_path[MAX_PATH];
  char entrypoint[128];                // "" for the default entrypoint
  int argc;                            // entrypoint arguments: StandinGetEngineArgument
} StandinEngineProject;

// Any thread. False when there is no live engine with that id. Texts are cut to the fields.
FLUTTER_EXPORT bool StandinGetEngineProject(StandinEngineId engine, StandinEngineProject* project);
// Any thread. Copies entrypoint argument index (UTF-8, terminated, cut to capacity); yields
// its full length in bytes, or -1 when there is no such engine or argument.
FLUTTER_EXPORT int StandinGetEngineArgument(StandinEngineId engine, int index, char* text,
                                            size_t capacity);

// Platform thread. The id of a live engine, or 0.
FLUTTER_EXPORT StandinEngineId StandinEngineGetId(FlutterDesktopEngineRef engine);
// Platform thread. The live engine with that id, or null.
FLUTTER_EXPORT FlutterDesktopEngineRef StandinEngineFromId(StandinEngineId engine);

// ---- (f) counters and the plug-in registration record -------------------------------------

typedef struct {
  uint64_t font_reloads;          // FlutterDesktopEngineReloadSystemFonts calls
  uint64_t redraws;               // FlutterDesktopViewControllerForceRedraw calls
  uint64_t top_level_offered;     // FlutterDesktopViewControllerHandleTopLevelWindowProc calls
  uint64_t top_level_claimed;     // ... of which the engine claimed (STANDIN_CLAIM_MESSAGE)
  uint64_t messages_to_native;    // application -> native messages delivered
  uint64_t messages_to_app;       // native -> application messages delivered
  uint64_t top_level_delegated;   // ... of the offered, handled by a window-proc delegate
  uint64_t frames;                // frames rendered (see FlutterDesktopEngineSetNextFrameCallback)
  uint64_t external_window_messages;   // FlutterDesktopEngineProcessExternalWindowMessage calls
  UINT last_external_window_message;   // ... the message of the latest
  uint64_t textures_registered;   // external textures registered
  uint64_t textures_unregistered; // ... and unregistered again
  uint64_t texture_frames_marked; // frames marked available on registered textures
  uint64_t control_messages;      // channel-buffer control messages applied (see (g))
  uint64_t control_messages_refused;  // ... and refused, each named on stderr
} StandinEngineCounters;

// Any thread. False when there is no live engine with that id.
FLUTTER_EXPORT bool StandinGetEngineCounters(StandinEngineId engine,
                                             StandinEngineCounters* counters);

// Any thread. How many messengers exist: one per live engine, and those of ended engines
// that someone still holds a reference to (FlutterDesktopMessengerAddRef).
FLUTTER_EXPORT size_t StandinCountMessengers(void);

// Any thread. How often a public function of the engine library was given an engine that
// had already ended (the real library would touch freed memory then). Process-wide.
FLUTTER_EXPORT uint64_t StandinCountEndedEngineCalls(void);

// Plug-in libraries call this from their registration function with what they were given.
// Process-wide, in call order. Any thread.
FLUTTER_EXPORT void StandinRecordPluginRegistration(const char* plugin_name,
                                                    FlutterDesktopPluginRegistrarRef registrar);

typedef struct {
  char plugin_name[128];        // as the plug-in recorded it
  size_t order;                 // 0, 1, 2, ... in call order
  int registrar_valid;          // registrar was a live registrar handed out by an engine
  StandinEngineId engine_id;    // that registrar's engine (0 when not valid)
  char registrar_name[128];     // the plug-in name the registrar was asked for ("" if not valid)
} StandinPluginRegistration;

// Any thread. Fills up to capacity records in order; returns the number recorded.
FLUTTER_EXPORT size_t StandinGetPluginRegistrations(StandinPluginRegistration* records,
                                                    size_t capacity);

// ---- (g) channel buffers ------------------------------------------------------------------

// The application's side keeps a buffer per channel for native messages that arrive before
// its handler is set. The native side sets it up with messages on the messenger's control
// channel "dev.flutter/channel-buffers" (the wrapper's MethodChannel::Resize and
// SetWarnsOnOverflow): standard method calls "resize" [channel name, size (int32)] and
// "overflow" [channel name, allowed (bool)], read as the application's side reads them, and
// answered with an empty reply. Anything else on that channel is refused (counted, and named
// on stderr). The stand-in keeps what was set; it buffers no messages itself.
typedef struct {
  uint32_t size;        // messages the buffer holds: the last "resize", else 1
  int allows_overflow;  // the last "overflow": 1 when the channel is expected to overflow
                        // (no warning when a message is dropped), else 0
} StandinChannelBuffer;

// Any thread. False when there is no live engine with that id, or nothing was set for that
// channel on it.
FLUTTER_EXPORT bool StandinGetChannelBuffer(StandinEngineId engine, const char* channel,
                                            StandinChannelBuffer* buffer);

#ifdef __cplusplus
}
#endif
