#pragma once
// Plays the application's side of the native window channel: calls a method on an engine's
// "vembra/window_native" (or another) channel through the engine library and decodes the answer.

#include <flutter/encodable_value.h>
#include <flutter/method_call.h>
#include <flutter/method_result_functions.h>
#include <flutter/standard_method_codec.h>
#include <standin_dart.h>

#include <memory>
#include <string>
#include <vector>

struct ChannelAnswer {
  enum Outcome { kNoReply, kSuccess, kError, kNotImplemented };
  Outcome outcome = kNoReply;
  flutter::EncodableValue value;
  // For tests that need to know when the answer came (e.g. after a move loop ended).
  unsigned long long answered_at_ms = 0;
};

inline const char* OutcomeName(ChannelAnswer::Outcome outcome) {
  switch (outcome) {
    case ChannelAnswer::kSuccess: return "success";
    case ChannelAnswer::kError: return "error";
    case ChannelAnswer::kNotImplemented: return "not implemented";
    default: return "no reply";
  }
}

inline ChannelAnswer CallChannel(FlutterDesktopEngineRef engine, const std::string& method,
                                 const flutter::EncodableValue& arguments,
                                 const char* channel = "vembra/window_native") {
  const auto& codec = flutter::StandardMethodCodec::GetInstance();
  flutter::MethodCall<flutter::EncodableValue> call(
      method, std::make_unique<flutter::EncodableValue>(arguments));
  const std::unique_ptr<std::vector<uint8_t>> message = codec.EncodeMethodCall(call);

  struct Reply {
    bool arrived = false;
    std::vector<uint8_t> bytes;
    unsigned long long at_ms = 0;
  } reply;
  StandinDartSendToNative(
      engine, channel, message->data(), message->size(),
      [](const uint8_t* data, size_t size, void* user_data) {
        auto* target = static_cast<Reply*>(user_data);
        target->arrived = true;
        target->at_ms = ::GetTickCount64();
        if (data != nullptr) target->bytes.assign(data, data + size);
      },
      &reply);

  ChannelAnswer answer;
  if (!reply.arrived) return answer;
  answer.answered_at_ms = reply.at_ms;
  if (reply.bytes.empty()) {
    answer.outcome = ChannelAnswer::kNotImplemented;
    return answer;
  }
  flutter::MethodResultFunctions<flutter::EncodableValue> result(
      [&answer](const flutter::EncodableValue* value) {
        answer.outcome = ChannelAnswer::kSuccess;
        if (value != nullptr) answer.value = *value;
      },
      [&answer](const std::string&, const std::string&, const flutter::EncodableValue*) {
        answer.outcome = ChannelAnswer::kError;
      },
      [&answer]() { answer.outcome = ChannelAnswer::kNotImplemented; });
  codec.DecodeAndProcessResponseEnvelope(reply.bytes.data(), reply.bytes.size(), &result);
  return answer;
}

// The live engine whose view sits in the given top-level window, or null.
inline FlutterDesktopEngineRef EngineOfWindow(HWND root, StandinEngineId* id = nullptr) {
  StandinEngineInfo engines[32];
  const size_t count = StandinEnumerateEngines(engines, 32);
  for (size_t i = 0; i < count && i < 32; ++i) {
    if (engines[i].root == root) {
      if (id != nullptr) *id = engines[i].id;
      return engines[i].engine;
    }
  }
  return nullptr;
}

// Runs the thread's messages (posted closes, queued engine work) until done() or the time is
// up; done()'s last answer.
template <typename Done>
inline bool PumpMessagesUntil(Done done, DWORD timeout_ms = 10000) {
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  for (;;) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    if (done()) return true;
    if (::GetTickCount64() >= deadline) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}
