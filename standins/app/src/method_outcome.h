#pragma once
// Calls from the application to a native channel, and their answers as JSON
// ({"outcome":"success","value":...} | {"outcome":"error","code","message","details"} |
// {"outcome":"not_implemented"}).

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "flutter/encodable_value.h"
#include "flutter_windows.h"

namespace standin {

std::vector<uint8_t> EncodeMethodCall(const std::string& method,
                                      const flutter::EncodableValue& arguments);

// The answer envelope as JSON; an empty envelope is not implemented, one that does not
// decode is {"outcome":"undecodable"}.
nlohmann::json DecodeAnswer(const uint8_t* data, size_t size);

// Platform thread: calls `method` on `channel` of `engine` and hands the answer to `done`
// (possibly before this returns). False when the engine is not live.
bool CallNativeMethod(FlutterDesktopEngineRef engine, const std::string& channel,
                      const std::string& method, const flutter::EncodableValue& arguments,
                      std::function<void(const nlohmann::json& outcome)> done);

}  // namespace standin
