// "standin/secure_storage": keys and string values in the DPAPI-protected store file.
//   "write" {"key", "value"} -> true
//   "read"  {"key"}          -> the value, or null when absent
// STANDIN_SECURE_STORE_PATH replaces the store's default path (tests that need a store of
// their own).

#include <windows.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "plugin_channel.h"
#include "plugin_setup.h"
#include "secure_store_file.h"

namespace standin {
namespace {

std::optional<std::filesystem::path> StorePath() {
  wchar_t buffer[MAX_PATH * 4];
  // The return value tells three cases apart. It is 0 when the variable is unset or empty, the
  // length without the terminator when the value fits, and the needed size with the terminator
  // when it does not. The buffer holds 1040 characters: a value of 1039 returns 1039 and is used,
  // while one of 1040 returns 1041 and the default path is taken.
  DWORD n = GetEnvironmentVariableW(L"STANDIN_SECURE_STORE_PATH", buffer, MAX_PATH * 4);
  if (n > 0 && n < MAX_PATH * 4) return std::filesystem::path(buffer);
  return DefaultSecureStorePath();
}

// The reply is the return value, so each exit has to name its outcome and the channel code does
// the sending.
MethodReply Write(const flutter::EncodableValue* arguments) {
  const std::string* key = StringArgument(arguments, "key");
  const std::string* value = StringArgument(arguments, "value");
  if (!key || !value) return MethodReply::Error("bad_arguments", "expected string key and value");
  auto path = StorePath();
  if (!path) return MethodReply::Error("no_store", "cannot resolve %APPDATA%");
  std::string error = WriteSecureStoreValue(*path, *key, *value);
  if (!error.empty()) return MethodReply::Error("write_failed", error);
  return MethodReply::Success(flutter::EncodableValue(true));
}

MethodReply Read(const flutter::EncodableValue* arguments) {
  const std::string* key = StringArgument(arguments, "key");
  if (!key) return MethodReply::Error("bad_arguments", "expected a string key");
  auto path = StorePath();
  if (!path) return MethodReply::Error("no_store", "cannot resolve %APPDATA%");
  std::error_code ec;
  // No file yet means nothing was stored: the reply is a success without a value, the same as for
  // a missing key.
  if (!std::filesystem::exists(*path, ec)) return MethodReply::Success();
  std::string error;
  auto text = ReadSecureStorePlaintext(*path, &error);
  if (!text) return MethodReply::Error("read_failed", error);
  auto store = nlohmann::json::parse(*text, nullptr, false);
  // The parse above does not throw; bad JSON comes back as a discarded value, which fails this
  // test just as an array or a number does.
  if (!store.is_object()) return MethodReply::Error("read_failed", "store is not a JSON object");
  auto it = store.find(*key);
  // The type is checked before the get on the next line, which throws for a member that is not a
  // string.
  if (it == store.end() || !it->is_string()) return MethodReply::Success();
  return MethodReply::Success(flutter::EncodableValue(it->get<std::string>()));
}

}  // namespace

void SetUpPlugin(FlutterDesktopPluginRegistrarRef registrar) {
  // The lambda has no declared return type, so its branches must all yield the same type, here
  // MethodReply. A new method needs a branch above the NotImplemented fallback.
  SetPluginMethodHandler(registrar, "standin/secure_storage", [](const auto& call) {
    if (call.method_name() == "write") return Write(call.arguments());
    if (call.method_name() == "read") return Read(call.arguments());
    return MethodReply::NotImplemented();
  });
}

}  // namespace standin
