// A minimal application library for the engine tests. It reports what it was started with
// in its status text, answers "fixture/echo" with its engine id and the message size and
// "fixture/method" calls, and
// tells (through the process environment) whether its view still existed when it stopped.
#include <standin_app.h>
#include <standin_dart.h>

#include <flutter/encodable_value.h>
#include <flutter/standard_message_codec.h>
#include <flutter/standard_method_codec.h>

#include <string>
#include <windows.h>

namespace {

struct FixtureApp {
  StandinEngineId engine_id;
};

void Echo(FlutterDesktopEngineRef engine, const char*, const uint8_t*, size_t message_size,
          StandinDartReplyRef reply, void*) {
  flutter::EncodableList answer = {
      flutter::EncodableValue(static_cast<int64_t>(StandinEngineGetId(engine))),
      flutter::EncodableValue(static_cast<int64_t>(message_size))};
  auto bytes = flutter::StandardMessageCodec::GetInstance().EncodeMessage(
      flutter::EncodableValue(answer));
  StandinDartRespond(reply, bytes->data(), bytes->size());
}

// "fixture/method": answers "name" with success and the method name, "fail" with an error,
// anything else with not implemented.
void AnswerMethod(FlutterDesktopEngineRef, const char*, const uint8_t* message, size_t message_size,
                  StandinDartReplyRef reply, void*) {
  const auto& codec = flutter::StandardMethodCodec::GetInstance();
  auto call = codec.DecodeMethodCall(message, message_size);
  std::unique_ptr<std::vector<uint8_t>> answer;
  if (call && call->method_name() == "name") {
    flutter::EncodableValue name(call->method_name());
    answer = codec.EncodeSuccessEnvelope(&name);
  } else if (call && call->method_name() == "fail") {
    answer = codec.EncodeErrorEnvelope("fixture_error", "asked to fail", call->arguments());
  }
  if (answer) {
    StandinDartRespond(reply, answer->data(), answer->size());
  } else {
    StandinDartRespond(reply, nullptr, 0);
  }
}

}  // namespace

extern "C" __declspec(dllexport) void* StandinAppStart(const StandinAppLaunch* launch) {
  std::string status = "started main=" + std::to_string(launch->is_main) +
                       " entrypoint=" + (launch->entrypoint ? launch->entrypoint : "(default)") +
                       " args=";
  for (int i = 0; i < launch->argc; ++i) status += std::string(i ? "|" : "") + "[" + launch->argv[i] + "]";
  launch->set_status_text(launch->engine, status.c_str());
  StandinDartSetMessageHandler(launch->engine, "fixture/echo", Echo, nullptr);
  StandinDartSetMessageHandler(launch->engine, "fixture/method", AnswerMethod, nullptr);
  return new FixtureApp{launch->engine_id};
}

extern "C" __declspec(dllexport) void StandinAppStop(void* app) {
  auto* fixture = static_cast<FixtureApp*>(app);
  StandinEngineInfo engines[16];
  size_t count = StandinEnumerateEngines(engines, 16);
  bool saw_view = false;
  for (size_t i = 0; i < count && i < 16; ++i) {
    if (engines[i].id == fixture->engine_id) saw_view = engines[i].view && IsWindow(engines[i].view);
  }
  SetEnvironmentVariableW(L"FIXTURE_STOPPED_WITH_VIEW", saw_view ? L"1" : L"0");
  delete fixture;
}
