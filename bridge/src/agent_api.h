#pragma once
// The two calls the bridge makes to the application's local agent API.

#include <string>
#include <string_view>
#include <variant>

#include "bridge_config.h"
#include "bridge_error.h"
#include "http_client.h"

// What forwarding one request line gave.
struct Reply {
  std::string body;  // raw bytes, written as one line
};
struct NoReply {};
struct Failed {
  BridgeError error;
};
using ForwardOutcome = std::variant<Reply, NoReply, Failed>;

// GET status_url once, without credentials, within 3 seconds; only status 200 passes.
Status ProbeAgentApi(const BridgeConfig& config, HttpClient& http);

// POST one request line with the bearer token; never fails as a whole. A 2xx answer with a
// body is the reply; 204, and any other empty 2xx answer to a line that is not a JSON-RPC
// request, give no reply; an empty 2xx answer to a request fails it (the agent gets an error
// reply with the request's id instead of an empty line).
ForwardOutcome ForwardMessage(const BridgeConfig& config, HttpClient& http,
                              std::string_view request_line);

// "backend HTTP {status} with an empty body": a request answered with nothing.
std::string EmptyAnswerMessage(int status);

// "backend HTTP {status}: {body text}" for an answer outside 2xx.
std::string BackendStatusMessage(int status, std::string_view body);
