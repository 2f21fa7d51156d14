/*
 * Brings the application up in a fixed order: token, agent API, token storage, main window, window
 * events, automation endpoint, status text. The native calls answer through callbacks that record
 * their result in fields under one mutex. Those fields feed both the status text and the state
 * that the automation endpoint reads from its HTTP threads.
 */
#include "main_app.h"

#include <windows.h>

#include "environment.h"
#include "method_outcome.h"
#include "random_token.h"
#include "standin_dart.h"

namespace standin {
namespace {

constexpr int kDefaultAgentApiPort = 9721;

std::string Describe(const nlohmann::json& outcome) {
  // Code "denied" with message "no access" reads "error denied: no access"; other outcomes give
  // their bare name.
  if (outcome["outcome"] == "error")
    return "error " + outcome.value("code", "") + ": " + outcome.value("message", "");
  return outcome["outcome"].get<std::string>();
}

}  // namespace

MainApp::MainApp(FlutterDesktopEngineRef engine, uint64_t engine_id,
                 std::vector<std::string> arguments)
    : engine_(engine),
      engine_id_(engine_id),
      arguments_(std::move(arguments)),
      window_events_(engine) {}

MainApp::~MainApp() {
  // The endpoint's state callback uses this object from HTTP threads. Members declared after the
  // server, the mutex among them, are destroyed before it, so serving has to end here and not in
  // the member destructors.
  automation_.Stop();
  agent_api_.Stop();
}

void MainApp::Start() {
  const std::string token = MakeRandomToken();
  agent_api_standin::AgentApiSettings settings;
  settings.port = PortSetting(L"STANDIN_AGENT_API_PORT", kDefaultAgentApiPort);  // 0: a free port
  settings.token = token;
  // An empty token means the generator failed; the agent API then stays down and its port is
  // recorded as 0.
  const int agent_port = token.empty() ? 0 : agent_api_.Start(settings);
  {
    std::lock_guard lock(mutex_);
    agent_api_port_ = agent_port;
    // Set before the calls are made, because an answer can arrive before the call returns and
    // would otherwise be overwritten by "pending".
    token_store_ = "pending";
    window_show_ = "pending";
  }
  if (!token.empty()) StoreToken(token);
  ShowMainWindow();
  window_events_.Listen();
  AutomationContext context;
  context.main_engine = engine_id_;
  context.app_state = [this] { return State(); };
  const int automation_port = automation_.Start(std::move(context));
  {
    // The endpoint may already be answering requests by now, so its port is stored under the lock.
    std::lock_guard lock(mutex_);
    automation_port_ = automation_port;
  }
  ShowStatus();
}

void MainApp::StoreToken(const std::string& token) {
  flutter::EncodableMap arguments{
      {flutter::EncodableValue("key"), flutter::EncodableValue("agent-api-token")},
      {flutter::EncodableValue("value"), flutter::EncodableValue(token)}};
  bool sent = CallNativeMethod(engine_, "standin/secure_storage", "write",
                               flutter::EncodableValue(arguments), [this](const auto& outcome) {
                                 {
                                   // The inner scope releases the mutex before ShowStatus, which
                                   // locks it again; the lock is not recursive, so holding it
                                   // would deadlock.
                                   std::lock_guard lock(mutex_);
                                   token_store_ = outcome["outcome"] == "success"
                                                      ? "stored"
                                                      : Describe(outcome);
                                 }
                                 ShowStatus();
                               });
  if (!sent) {
    std::lock_guard lock(mutex_);
    token_store_ = "engine not live";
  }
}

void MainApp::ShowMainWindow() {
  bool sent = CallNativeMethod(engine_, "standin/window_manager", "show", flutter::EncodableValue(),
                               [this](const auto& outcome) {
                                 std::lock_guard lock(mutex_);
                                 window_show_ = outcome["outcome"] == "success" ? "shown"
                                                                                : Describe(outcome);
                               });
  if (!sent) {
    std::lock_guard lock(mutex_);
    window_show_ = "engine not live";
  }
}

void MainApp::ShowStatus() {
  std::string text;
  {
    std::lock_guard lock(mutex_);
    text = agent_api_port_ ? "agent API on 127.0.0.1:" + std::to_string(agent_api_port_)
                           : std::string("agent API not serving");
    text += " \xC2\xB7 token " + token_store_;
    // Arguments may contain invalid UTF-8, on which dump would throw by default; the replace
    // handler substitutes those bytes instead.
    text += " \xC2\xB7 args: " + nlohmann::json(arguments_).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  StandinSetStatusText(engine_id_, text.c_str());
}

nlohmann::json MainApp::State() const {
  // The listener takes its own lock here, before this one is taken, so the two are not held
  // together.
  nlohmann::json state = {{"window_events", window_events_.State()}};
  std::lock_guard lock(mutex_);
  state["agent_api_port"] = agent_api_port_;
  state["automation_port"] = automation_port_;
  state["token_store"] = token_store_;
  state["window_show"] = window_show_;
  return state;
}

}  // namespace standin
