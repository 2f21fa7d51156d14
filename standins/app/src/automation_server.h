#pragma once
// The stand-in application's automation endpoint for tests: HTTP with JSON on 127.0.0.1.
// Port from STANDIN_AUTOMATION_PORT (default 0: a free port); when STANDIN_AUTOMATION_PORT_FILE
// is set, the bound port is written there as decimal text.

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

namespace standin {

struct AutomationContext {
  uint64_t main_engine = 0;
  std::function<nlohmann::json()> app_state;  // extra members of GET /app; any thread
};

class AutomationServer {
 public:
  AutomationServer();
  ~AutomationServer();  // Stop()
  AutomationServer(const AutomationServer&) = delete;
  AutomationServer& operator=(const AutomationServer&) = delete;

  // Binds and serves on a thread of its own; the bound port, or 0 when it cannot bind.
  int Start(AutomationContext context);
  // Platform thread: stops serving and waits for the requests in flight, which may still
  // run their work on the platform thread meanwhile.
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace standin
