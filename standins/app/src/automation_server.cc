/*
 * Runs the automation endpoint's HTTP server on a thread of its own, bound to the loopback
 * address. Start registers the routes, binds, launches the listening thread and then publishes the
 * port; Stop ends the listening and joins. The two sides meet through a manual-reset event that
 * the thread sets once listening has ended, so Stop can keep serving platform calls while it
 * waits.
 */
#include "automation_server.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <string>
#include <thread>

#include "automation_routes.h"
#include "automation_task_queue.h"
#include "environment.h"
#include "standin_dart.h"
#include "win32/owners.h"

namespace standin {
namespace {

void WritePortFile(int port) {
  const std::optional<std::wstring> path = EnvironmentValue(L"STANDIN_AUTOMATION_PORT_FILE");
  if (!path || path->empty()) return;
  // Written beside and renamed, so a reader never sees a half-written number.
  std::wstring temp = *path + L".tmp";
  { std::ofstream(std::filesystem::path(temp), std::ios::trunc) << port; }
  MoveFileExW(temp.c_str(), path->c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

struct AutomationServer::State {
  httplib::Server server;
  std::thread thread;
  win32::OwnedKernelHandle finished{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

AutomationServer::AutomationServer() : state_(std::make_unique<State>()) {}
AutomationServer::~AutomationServer() { Stop(); }

int AutomationServer::Start(AutomationContext context) {
  // A thread that was not yet joined refuses a second start, and without the event Stop would have
  // nothing to wait on.
  if (state_->thread.joinable() || !state_->finished) return 0;
  AddAutomationRoutes(state_->server, std::move(context));
  state_->server.new_task_queue = [] {
    return new AutomationTaskQueue(CPPHTTPLIB_THREAD_POOL_COUNT);
  };
  int port = PortSetting(L"STANDIN_AUTOMATION_PORT", 0);  // 0: a free port
  if (port == 0) {
    port = state_->server.bind_to_any_port("127.0.0.1");
  } else if (!state_->server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  // Binding is done before the thread exists, so a failure, -1 from either path, can still be
  // returned to the caller as 0.
  if (port <= 0) return 0;
  HANDLE finished = state_->finished.get();
  state_->thread = std::thread([this, finished] {
    state_->server.listen_after_bind();
    SetEvent(finished);
  });
  WritePortFile(port);
  return port;
}

void AutomationServer::Stop() {
  if (!state_->thread.joinable()) return;
  state_->server.stop();
  // Requests in flight may be waiting for the platform thread, which is this one.
  StandinWaitPumpingPlatformCalls(state_->finished.get(), INFINITE);
  // Setting the event is the thread's last step, so this join no longer depends on platform work.
  state_->thread.join();
}

}  // namespace standin
