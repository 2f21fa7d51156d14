#include "error_reply.h"

#include "json_text_reader.h"

namespace {

struct TooDeeplyNested {};

}  // namespace

nlohmann::json ExtractRequestId(std::string_view request_line) {
  // The callback sees each array or object start with the number of enclosing levels.
  const nlohmann::json::parser_callback_t limit_depth =
      [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                           event == nlohmann::json::parse_event_t::array_start;
        if (opens && depth >= kMaxJsonNesting) throw TooDeeplyNested{};
        return true;
      };
  // The library would skip a leading byte-order mark; it is not JSON white space.
  if (request_line.substr(0, 3) == "\xEF\xBB\xBF") return nullptr;
  nlohmann::json message;
  try {
    message = nlohmann::json::parse(request_line.begin(), request_line.end(), limit_depth,
                                    /*allow_exceptions=*/false);
  } catch (const TooDeeplyNested&) {
    return nullptr;
  }
  if (!message.is_object()) return nullptr;  // also a failed parse, which gives "discarded"
  const auto id = message.find("id");
  if (id == message.end()) return nullptr;
  return *id;
}

Result<std::string> MakeErrorReply(std::string_view request_line, const BridgeError& failure) {
  const nlohmann::json reply = {
      {"error", {{"code", kForwardErrorCode},
                 {"message", "vembra-mcp forward error: " + failure.Short()}}},
      {"id", ExtractRequestId(request_line)},
      {"jsonrpc", "2.0"},
  };
  try {
    return reply.dump();
  } catch (const nlohmann::json::exception& e) {
    return BridgeError(e.what());
  }
}
