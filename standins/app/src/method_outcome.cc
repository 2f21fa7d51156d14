/*
 * Turns a native method call into codec bytes, sends it through the engine and gives the caller
 * the answer as JSON. The caller's callback travels as a heap object behind the engine's plain
 * user-data pointer, and OnAnswer takes it back, decodes the reply and invokes it. DecodeAnswer
 * can also be used alone on any envelope.
 */
#include "method_outcome.h"

#include <memory>

#include "encodable_json.h"
#include "flutter/method_call.h"
#include "flutter/method_result_functions.h"
#include "flutter/standard_method_codec.h"
#include "standin_dart.h"

namespace standin {

std::vector<uint8_t> EncodeMethodCall(const std::string& method,
                                      const flutter::EncodableValue& arguments) {
  // The call object takes ownership of its arguments, hence the copy on the heap.
  flutter::MethodCall<flutter::EncodableValue> call(
      method, std::make_unique<flutter::EncodableValue>(arguments));
  auto bytes = flutter::StandardMethodCodec::GetInstance().EncodeMethodCall(call);
  return bytes ? *bytes : std::vector<uint8_t>();
}

nlohmann::json DecodeAnswer(const uint8_t* data, size_t size) {
  if (!data || size == 0) return {{"outcome", "not_implemented"}};
  // This value survives when decoding fails, since none of the three handlers below then replaces
  // it.
  nlohmann::json outcome = {{"outcome", "undecodable"}};
  flutter::MethodResultFunctions<flutter::EncodableValue> result(
      [&](const flutter::EncodableValue* value) {
        outcome = {{"outcome", "success"}, {"value", value ? EncodableToJson(*value) : nullptr}};
      },
      [&](const std::string& code, const std::string& message,
          const flutter::EncodableValue* details) {
        outcome = {{"outcome", "error"},
                   {"code", code},
                   {"message", message},
                   {"details", details ? EncodableToJson(*details) : nullptr}};
      },
      [&] { outcome = {{"outcome", "not_implemented"}}; });
  flutter::StandardMethodCodec::GetInstance().DecodeAndProcessResponseEnvelope(data, size, &result);
  return outcome;
}

namespace {

struct PendingCall {
  std::function<void(const nlohmann::json&)> done;
};

void OnAnswer(const uint8_t* data, size_t size, void* user_data) {
  // Ownership is taken back first, so the object is freed even if the callback throws.
  std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(user_data));
  pending->done(DecodeAnswer(data, size));
}

}  // namespace

bool CallNativeMethod(FlutterDesktopEngineRef engine, const std::string& channel,
                      const std::string& method, const flutter::EncodableValue& arguments,
                      std::function<void(const nlohmann::json& outcome)> done) {
  std::vector<uint8_t> message = EncodeMethodCall(method, arguments);
  auto pending = std::make_unique<PendingCall>(PendingCall{std::move(done)});
  // The pointer is lent, not released, so a refused send still frees it on return. After a
  // successful send OnAnswer may already have deleted the object, so from here on it must not be
  // dereferenced.
  if (!StandinDartSendToNative(engine, channel.c_str(), message.data(), message.size(), OnAnswer,
                               pending.get()))
    return false;
  pending.release();  // OnAnswer owns it now
  return true;
}

}  // namespace standin
