#include "engine_test_support.h"

#include <flutter/standard_method_codec.h>

#include <filesystem>

namespace engine_test {

bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms) {
  ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    if (GetTickCount64() >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

void PumpFor(DWORD milliseconds) {
  PumpUntil([] { return false; }, milliseconds);
}

static std::filesystem::path ExeFolder() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(std::wstring(path, length)).parent_path();
}

std::wstring FixtureFolder() { return (ExeFolder() / L"engine_fixture").wstring(); }

std::wstring EmptyFolder() { return (ExeFolder() / L"no_such_application").wstring(); }

std::wstring BesideProgram(const wchar_t* name) { return (ExeFolder() / name).wstring(); }

std::unique_ptr<flutter::FlutterViewController> MakeController(const std::wstring& folder,
                                                               std::vector<std::string> arguments) {
  flutter::DartProject project(folder);
  project.set_dart_entrypoint_arguments(std::move(arguments));
  return std::make_unique<flutter::FlutterViewController>(640, 480, project);
}

StandinEngineId EngineIdOfView(HWND view) {
  StandinEngineInfo engines[32];
  size_t count = StandinEnumerateEngines(engines, 32);
  for (size_t i = 0; i < count && i < 32; ++i) {
    if (view && engines[i].view == view) return engines[i].id;
  }
  return 0;
}

StandinEngineId EngineIdOf(const flutter::FlutterViewController& controller) {
  return controller.view() ? EngineIdOfView(controller.view()->GetNativeWindow()) : 0;
}

std::string StatusText(StandinEngineId id) {
  char text[1024] = {};
  if (!StandinGetStatusText(id, text, sizeof(text))) return "<no engine>";
  return text;
}

size_t LiveEngineCount() { return StandinEnumerateEngines(nullptr, 0); }

StandinEngineCounters Counters(StandinEngineId id) {
  StandinEngineCounters counters = {};
  StandinGetEngineCounters(id, &counters);
  return counters;
}

std::vector<uint8_t> EncodeCall(const std::string& method, const flutter::EncodableValue& arguments) {
  flutter::MethodCall<flutter::EncodableValue> call(
      method, std::make_unique<flutter::EncodableValue>(arguments));
  return *flutter::StandardMethodCodec::GetInstance().EncodeMethodCall(call);
}

}  // namespace engine_test
