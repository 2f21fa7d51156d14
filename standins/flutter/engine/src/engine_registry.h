#pragma once
// The live engines and registrars, readable from any thread, and the record of calls that
// reached an engine that had ended.

#include <memory>
#include <string>

#include "engine_state.h"

namespace standin {

// Also decides is_main.
StandinEngineId RegisterEngine(FlutterDesktopEngine* engine, EngineProject project);
void UnregisterEngine(FlutterDesktopEngine* engine);
bool IsLiveEngine(FlutterDesktopEngine* engine);
// For the public functions: true for a live engine. An engine that has ended is counted
// (StandinCountEndedEngineCalls) and named on stderr with the function.
bool CheckEngine(FlutterDesktopEngine* engine, const char* function);
// Counts (StandinCountEndedEngineCalls) and names a call that reached an engine that has ended.
void CountEndedEngineCall(const char* function);
bool IsLiveMessenger(FlutterDesktopMessenger* messenger);
bool IsLiveTextureRegistrar(FlutterDesktopTextureRegistrar* registrar);
FlutterDesktopEngine* FindEngine(StandinEngineId id);  // platform thread
std::shared_ptr<EngineShared> FindShared(StandinEngineId id);
std::shared_ptr<EngineShared> FindShared(FlutterDesktopEngine* engine);
void NoteRegistrar(FlutterDesktopPluginRegistrar* registrar, StandinEngineId id);
void ForgetRegistrar(FlutterDesktopPluginRegistrar* registrar);
bool DescribeRegistrar(FlutterDesktopPluginRegistrar* registrar, StandinEngineId* id,
                       std::string* name);

}  // namespace standin
