/*
 * Turns the text of one POST body into a JSON-RPC answer with an HTTP status. AnswerMcpBody parses
 * the body and passes the message, or each item of a batch in order, to AnswerMessage, which sorts
 * requests from notifications and client responses. Requests go on to AnswerRequest, which picks
 * the method and reaches the note store only through CallTool. Protocol failures travel as
 * JSON-RPC error objects under status 200; 204 means there was nothing to answer.
 */
#include "mcp_endpoint.h"

#include <algorithm>
#include <array>
#include <optional>

#include <nlohmann/json.hpp>

#include "note_tools.h"

namespace agent_api_standin {
namespace {

using nlohmann::json;

// Newest first: a client asking for another version is offered the newest.
constexpr std::array<std::string_view, 3> kProtocolVersions = {"2025-06-18", "2025-03-26",
                                                               "2024-11-05"};
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

json Result(const json& id, json result) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

json Error(const json& id, int code, const std::string& message) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

json Initialize(const json& params) {
  std::string version(kProtocolVersions.front());
  if (params.is_object()) {
    auto asked = params.find("protocolVersion");
    // The string check must come first, because get_ref throws on any other JSON type. An absent
    // or unknown version, say "2020-01-01", leaves the default "2025-06-18".
    if (asked != params.end() && asked->is_string() &&
        std::find(kProtocolVersions.begin(), kProtocolVersions.end(),
                  asked->get_ref<const std::string&>()) != kProtocolVersions.end()) {
      version = asked->get<std::string>();
    }
  }
  return {{"protocolVersion", version},
          {"capabilities", {{"tools", {{"listChanged", false}}}}},
          {"serverInfo", {{"name", "vembra-notes-agent-api-standin"}, {"version", "1.0.0"}}}};
}

json CallTool(const json& id, const json& params, NoteStore& notes) {
  // The order matters: operator[] on a const object requires the key to exist, so contains guards
  // it.
  if (!params.is_object() || !params.contains("name") || !params["name"].is_string()) {
    return Error(id, kInvalidParams, "tools/call needs a string \"name\"");
  }
  const auto& name = params["name"].get_ref<const std::string&>();
  // Absent arguments become an empty object, so a tool without parameters can be called by name
  // alone.
  json arguments = params.value("arguments", json::object());
  auto result = CallNoteTool(notes, name, arguments);
  if (!result) return Error(id, kInvalidParams, "Unknown tool: " + name);
  return Result(id, std::move(*result));
}

json AnswerRequest(const json& id, const std::string& method, const json& params,
                   NoteStore& notes) {
  if (method == "initialize") return Result(id, Initialize(params));
  if (method == "ping") return Result(id, json::object());
  if (method == "tools/list") return Result(id, {{"tools", NoteToolDescriptions()}});
  if (method == "tools/call") return CallTool(id, params, notes);
  return Error(id, kMethodNotFound, "Method not found: " + method);
}

// The answer to one message, or nothing for notifications and for responses the client sends.
std::optional<json> AnswerMessage(const json& message, NoteStore& notes) {
  if (!message.is_object()) return Error(nullptr, kInvalidRequest, "Invalid Request");
  auto id = message.find("id");
  auto method = message.find("method");
  if (method != message.end() && method->is_string()) {
    // Only an absent id makes a notification; "id": null is still found here and gets an answer.
    // Notifications are dropped before dispatch, so a tools/call without an id changes no notes.
    if (id == message.end()) return std::nullopt;  // notification
    return AnswerRequest(*id, method->get<std::string>(), message.value("params", json()), notes);
  }
  if (id != message.end() && (message.contains("result") || message.contains("error"))) {
    return std::nullopt;  // the client's answer to a request of ours
  }
  return Error(id != message.end() ? *id : json(nullptr), kInvalidRequest, "Invalid Request");
}

McpAnswer Reply(const json& value) {
  // Compact output never holds a line feed: control characters inside strings are escaped.
  return {200, value.dump(-1, ' ', false, json::error_handler_t::replace)};
}

}  // namespace

McpAnswer AnswerMcpBody(std::string_view body, NoteStore& notes) {
  // With exceptions off, malformed text yields a discarded value, which must be tested before any
  // other use.
  json message = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return Reply(Error(nullptr, kParseError, "Parse error"));

  if (message.is_array()) {
    if (message.empty()) return Reply(Error(nullptr, kInvalidRequest, "Invalid Request"));
    json answers = json::array();
    for (const json& item : message) {
      if (auto answer = AnswerMessage(item, notes)) answers.push_back(std::move(*answer));
    }
    // A batch of a ping and a notification returns an array of one answer; notifications alone
    // return 204, not an empty array.
    if (answers.empty()) return {204, {}};
    return Reply(answers);
  }

  auto answer = AnswerMessage(message, notes);
  if (!answer) return {204, {}};
  return Reply(*answer);
}

}  // namespace agent_api_standin
