// The local agent API, as the notes application serves it, for tests and demos:
// GET /api/v1/status and POST /api/v1/mcp (bearer token, one JSON-RPC message per
// request) with a handful of note tools that keep their notes in memory.
//
// Each AgentApiServer is self-contained (no globals): several can run side by side
// in one process. All members may be called from any thread. Stop joins threads, so a
// library that embeds a server stops it before unloading, never from DllMain.
#pragma once

#include <memory>
#include <string>

namespace agent_api_standin {

struct AgentApiSettings {
  std::string host = "127.0.0.1";  // address to listen on; keep it a loopback one
  int port = 0;                    // 0: the system picks a free port (see AgentApiServer::port)
  std::string token;               // every POST must carry "Authorization: Bearer <token>"
};

class AgentApiServer {
 public:
  AgentApiServer();
  ~AgentApiServer();  // stops serving first
  AgentApiServer(const AgentApiServer&) = delete;
  AgentApiServer& operator=(const AgentApiServer&) = delete;

  // Binds the address and serves on a thread of its own. Requests that arrive
  // before this returns wait in the listen queue, so the server is usable at once.
  // Returns the bound port, or 0 when already running or the address cannot be bound.
  int Start(const AgentApiSettings& settings);

  // Stops accepting, finishes the requests in flight and joins the serving thread.
  // Does nothing when not running. The notes survive a Stop and a later Start.
  void Stop();

  // The bound port while running, otherwise 0.
  int port() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace agent_api_standin
