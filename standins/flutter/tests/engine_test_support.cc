/*
 * Lets a test build view controllers, run the thread's messages and play the application side of a
 * channel. Engines are named by id: EngineIdOf finds it through the controller's window, and the
 * other helpers start from it. ApplicationChannel collects what the native side sends while
 * messages are pumped, so its WaitFor rests on PumpUntil; SendFromApplication goes the other way
 * and yields only an answer given during the call.
 */
#include "engine_test_support.h"

#include <flutter/standard_method_codec.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace engine_test {

// The queue is drained before done() is asked, and done() is asked before the deadline is checked,
// so even a timeout of 0 runs the waiting messages and asks once.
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
    // Wakes for new input or after 10 ms, so a condition that changes without a message is still
    // noticed.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

void PumpForQuietPeriod(DWORD milliseconds) {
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
    // A null view matches nothing; otherwise it would match an entry whose own view is null.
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

namespace {

// Null data becomes an empty vector, which stays distinct from the nullopt that means no answer
// came.
void KeepReply(const uint8_t* data, size_t size, void* user_data) {
  *static_cast<std::optional<std::vector<uint8_t>>*>(user_data) =
      data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

}  // namespace

std::optional<std::vector<uint8_t>> SendFromApplication(StandinEngineId id, const char* channel,
                                                        const std::vector<uint8_t>& bytes) {
  // Static: a late answer, if any, still has somewhere to go.
  static std::optional<std::vector<uint8_t>> reply;
  // Clears the previous call's answer, which would otherwise be returned when this call gets none.
  reply.reset();
  EXPECT_TRUE(StandinDartSendToNative(StandinEngineFromId(id), channel, bytes.data(), bytes.size(),
                                      KeepReply, &reply));
  return reply;
}

ApplicationChannel::ApplicationChannel(StandinEngineId engine, const char* channel,
                                       std::vector<uint8_t> answer)
    : engine_(engine), channel_(channel), answer_(std::move(answer)) {
  // Hands out this object's address, so the object must stay in place until its destructor removes
  // the handler.
  StandinDartSetMessageHandler(StandinEngineFromId(engine_), channel, OnMessage, this);
}

ApplicationChannel::~ApplicationChannel() {
  // Looks the engine up again by id, because it may have ended before this object goes.
  if (FlutterDesktopEngineRef engine = StandinEngineFromId(engine_)) {
    StandinDartSetMessageHandler(engine, channel_.c_str(), nullptr, nullptr);
  }
}

bool ApplicationChannel::WaitFor(size_t count) {
  // Counts everything since construction, not just new arrivals: with 3 messages already kept,
  // WaitFor(3) succeeds without further waiting.
  return PumpUntil([&] { return messages_.size() >= count; });
}

void ApplicationChannel::OnMessage(FlutterDesktopEngineRef, const char*, const uint8_t* message,
                                   size_t message_size, StandinDartReplyRef reply,
                                   void* user_data) {
  auto* self = static_cast<ApplicationChannel*>(user_data);
  self->messages_.emplace_back(message, message + message_size);
  StandinDartRespond(reply, self->answer_.data(), self->answer_.size());
}

}  // namespace engine_test
