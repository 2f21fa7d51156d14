#include "agent_api.h"

#include "jsonrpc_request.h"
#include "unicode_text.h"

using namespace std::chrono_literals;

Status ProbeAgentApi(const BridgeConfig& config, HttpClient& http) {
  HttpRequest request;
  request.method = "GET";
  request.url = config.status_url;
  request.total_timeout = 3s;
  request.connect_timeout = 30s;

  const std::string unreachable = "Vembra Notes is not reachable at " + config.status_url;
  auto response = http.Send(request);
  if (!response) return response.error().Wrap(unreachable);

  const int status = response.value()->Status();
  if (status >= 400) {
    std::string cause = response.value()->Url() + ": status code " + std::to_string(status);
    if (const auto& first = response.value()->RedirectedFrom()) {
      cause += " (redirected from " + *first + ")";
    }
    return BridgeError(cause).Wrap(unreachable);
  }
  if (status != 200) {
    return BridgeError("Vembra Notes at " + config.status_url + " returned HTTP " +
                       std::to_string(status));
  }
  return Ok{};  // the body is never read
}

std::string BackendStatusMessage(int status, std::string_view body) {
  // Decoded straight after the status text and trimmed in place: beside the body, the message
  // is the only copy of it.
  std::string message = "backend HTTP " + std::to_string(status);
  const std::size_t status_end = message.size();
  message += ": ";
  const std::size_t text_begin = message.size();
  AppendUtf8Lossy(message, body);
  const std::string_view trimmed =
      TrimUnicodeWhitespace(std::string_view(message).substr(text_begin));
  if (trimmed.empty()) {
    message.resize(status_end);
  } else {
    const std::size_t trimmed_begin = static_cast<std::size_t>(trimmed.data() - message.data());
    message.resize(trimmed_begin + trimmed.size());
    message.erase(text_begin, trimmed_begin - text_begin);
  }
  if (message.capacity() > 2 * message.size()) message.shrink_to_fit();  // mostly white space
  return message;
}

std::string EmptyAnswerMessage(int status) {
  return "backend HTTP " + std::to_string(status) + " with an empty body";
}

ForwardOutcome ForwardMessage(const BridgeConfig& config, HttpClient& http,
                              std::string_view request_line) {
  HttpRequest request;
  request.method = "POST";
  request.url = config.mcp_url;
  request.bearer_token = config.token;
  request.content_type = "application/json";
  request.body = request_line;  // not copied: the line outlives the exchange
  request.total_timeout = 30s;
  request.connect_timeout = 30s;

  auto response = http.Send(request);
  if (!response) return Failed{BridgeError("HTTP error: " + response.error().Full())};

  const int status = response.value()->Status();
  if (status == 204) return NoReply{};
  auto body = response.value()->ReadBody();
  if (!body) return Failed{body.error().Wrap("reading response body")};
  if (status < 200 || status > 299)
    return Failed{BridgeError(BackendStatusMessage(status, body.value()))};
  if (body.value().empty()) {
    // An empty line is not a message, and the agent must never read one. A request still
    // gets its answer, so that the agent does not wait for it; anything else gets nothing.
    // The line is looked at only here, on this rare path.
    if (IsJsonRpcRequest(request_line)) return Failed{BridgeError(EmptyAnswerMessage(status))};
    return NoReply{};
  }
  return Reply{std::move(body).value()};
}
