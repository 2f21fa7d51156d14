#pragma once
// The application in the main engine: serves the agent API, keeps its token in the secure
// store, shows the main window, listens to the main window's size events and offers the
// automation endpoint.

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "agent_api_standin/agent_api_server.h"
#include "automation_server.h"
#include "flutter_windows.h"
#include "slim_lock.h"
#include "window_event_listener.h"

namespace standin {

class MainApp {
 public:
  MainApp(FlutterDesktopEngineRef engine, uint64_t engine_id, std::vector<std::string> arguments);
  ~MainApp();  // platform thread: stops both servers
  MainApp(const MainApp&) = delete;
  MainApp& operator=(const MainApp&) = delete;

  void Start();  // platform thread

 private:
  void StoreToken(const std::string& token);
  void ShowMainWindow();
  void ShowStatus();
  nlohmann::json State() const;

  FlutterDesktopEngineRef engine_;
  uint64_t engine_id_;
  std::vector<std::string> arguments_;
  agent_api_standin::AgentApiServer agent_api_;
  AutomationServer automation_;
  WindowEventListener window_events_;

  mutable SlimMutex mutex_;  // guards the fields below (read by HTTP threads)
  int agent_api_port_ = 0;
  int automation_port_ = 0;
  std::string token_store_;  // "pending", "stored" or what went wrong
  std::string window_show_;  // "pending", "shown" or what went wrong
};

}  // namespace standin
