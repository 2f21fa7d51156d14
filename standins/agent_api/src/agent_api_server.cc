#include "agent_api_standin/agent_api_server.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "mcp_endpoint.h"
#include "note_store.h"

namespace agent_api_standin {

struct AgentApiServer::State {
  std::mutex mutex;  // guards the members below across Start, Stop and port
  std::unique_ptr<httplib::Server> http;
  std::thread serving;
  std::atomic<bool> serving_ended{false};
  int port = 0;
  NoteStore notes;  // locks on its own; outlives each run of the server
};

namespace {

void Route(httplib::Server& http, const std::string& token, NoteStore& notes) {
  http.Get("/api/v1/status", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"status":"ready"})", "application/json");
  });
  const std::string expected = "Bearer " + token;
  http.Post("/api/v1/mcp", [expected, &notes](const httplib::Request& request,
                                              httplib::Response& response) {
    if (request.get_header_value("Authorization") != expected ||
        request.get_header_value_count("Authorization") != 1) {
      response.status = 401;
      response.set_content(R"({"error":"unauthorized"})", "application/json");
      return;
    }
    McpAnswer answer = AnswerMcpBody(request.body, notes);
    response.status = answer.status;
    if (answer.status != 204) response.set_content(answer.body, "application/json");
  });
}

}  // namespace

AgentApiServer::AgentApiServer() : state_(std::make_unique<State>()) {}

AgentApiServer::~AgentApiServer() { Stop(); }

int AgentApiServer::Start(const AgentApiSettings& settings) {
  std::lock_guard lock(state_->mutex);
  if (state_->http) return 0;

  auto http = std::make_unique<httplib::Server>();
  http->set_tcp_nodelay(true);
  // The accept loop wakes this often while idle; the default 10 ms costs CPU for nothing.
  http->set_idle_interval(0, 100'000);
  // Stop waits for idle kept-alive connections; the bridge opens a new one per message
  // anyway, so a short keep-alive costs nothing and keeps Stop quick.
  http->set_keep_alive_timeout(1);
  Route(*http, settings.token, state_->notes);

  int port = settings.port;
  if (port == 0) {
    port = http->bind_to_any_port(settings.host);
    if (port <= 0) return 0;
  } else if (!http->bind_to_port(settings.host, port)) {
    return 0;
  }

  httplib::Server* serving = http.get();
  state_->serving_ended = false;
  state_->serving = std::thread([serving, &ended = state_->serving_ended] {
    serving->listen_after_bind();
    ended = true;
  });
  state_->http = std::move(http);
  state_->port = port;
  return port;
}

void AgentApiServer::Stop() {
  std::lock_guard lock(state_->mutex);
  if (!state_->http) return;
  // stop() only closes a listener that has begun its loop; a Stop right after Start
  // must wait for that, or the loop would start afterwards and never end.
  while (!state_->http->is_running() && !state_->serving_ended) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  state_->http->stop();
  state_->serving.join();
  state_->http.reset();
  state_->port = 0;
}

int AgentApiServer::port() const {
  std::lock_guard lock(state_->mutex);
  return state_->port;
}

}  // namespace agent_api_standin
