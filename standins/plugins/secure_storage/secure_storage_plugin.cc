// "standin/secure_storage": keys and string values in the DPAPI-protected store file.
//   "write" {"key", "value"} -> true
//   "read"  {"key"}          -> the value, or null when absent
// STANDIN_SECURE_STORE_PATH replaces the store's default path (tests that need a store of
// their own).

#include <windows.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "environment.h"
#include "plugin_channel.h"
#include "plugin_setup.h"
#include "secure_store_file.h"

namespace standin {
namespace {

// An override that is present but empty is passed over, so the default path is used. The result is
// empty only when the default cannot be resolved, which both callers report as "no_store". Nothing
// is cached here: each write and each read asks again.
std::optional<std::filesystem::path> StorePath() {
  const std::optional<std::wstring> path = EnvironmentValue(L"STANDIN_SECURE_STORE_PATH");
  if (path && !path->empty()) return std::filesystem::path(*path);
  return DefaultSecureStorePath();
}

// Each path answers `result` exactly once. The early exits return the void result of Error, so a
// failed check both replies and ends the handler.
void Write(const flutter::EncodableValue* arguments, MethodResult result) {
  const std::string* key = StringArgument(arguments, "key");
  const std::string* value = StringArgument(arguments, "value");
  if (!key || !value) return result->Error("bad_arguments", "expected string key and value");
  auto path = StorePath();
  if (!path) return result->Error("no_store", "cannot resolve %APPDATA%");
  // An empty string is the success value here; other text is the reason and goes to the caller as
  // the error message.
  std::string error = WriteSecureStoreValue(*path, *key, *value);
  if (!error.empty()) return result->Error("write_failed", error);
  result->Success(flutter::EncodableValue(true));
}

void Read(const flutter::EncodableValue* arguments, MethodResult result) {
  const std::string* key = StringArgument(arguments, "key");
  if (!key) return result->Error("bad_arguments", "expected a string key");
  auto path = StorePath();
  if (!path) return result->Error("no_store", "cannot resolve %APPDATA%");
  std::error_code ec;
  // A store that does not exist yet is an ordinary state: the reply is null, as for an absent key,
  // and not an error.
  if (!std::filesystem::exists(*path, ec)) return result->Success();
  std::string error;
  auto text = ReadSecureStorePlaintext(*path, &error);
  if (!text) return result->Error("read_failed", error);
  // With exceptions turned off, malformed text gives a discarded value. That is not an object
  // either, so the one check below covers both bad JSON and JSON of another kind, such as an
  // array.
  auto store = nlohmann::json::parse(*text, nullptr, false);
  if (!store.is_object()) return result->Error("read_failed", "store is not a JSON object");
  auto it = store.find(*key);
  // A member that is not a string reads as absent. The test also guards the get below, which would
  // throw on another type.
  if (it == store.end() || !it->is_string()) return result->Success();
  result->Success(flutter::EncodableValue(it->get<std::string>()));
}

}  // namespace

void SetUpPlugin(flutter::PluginRegistrarWindows* registrar) {
  AddChannelPlugin(registrar, "standin/secure_storage", [](const MethodCall& call, MethodResult result) {
    if (call.method_name() == "write") return Write(call.arguments(), std::move(result));
    if (call.method_name() == "read") return Read(call.arguments(), std::move(result));
    // Reached with `result` still owned here, because each branch that moves it away returns at
    // once.
    result->NotImplemented();
  });
}

}  // namespace standin
