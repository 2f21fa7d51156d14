#pragma once
// Messengers, and the answers owed between the native side and the application.

#include "engine_state.h"

namespace standin {

FlutterDesktopMessenger* NewMessenger(FlutterDesktopEngine* engine);
// The engine has ended: the messenger is no longer available; drops the engine's reference.
void EndMessenger(FlutterDesktopMessenger* messenger);
// Drops the answers still owed to or by an engine that ends (platform thread).
void ForgetPendingOf(StandinEngineId id);

}  // namespace standin
