#pragma once
// The stand-in application's automation endpoint for tests: HTTP with JSON on 127.0.0.1.
// Port from STANDIN_AUTOMATION_PORT (default 0: a free port); when STANDIN_AUTOMATION_PORT_FILE
// is set, the bound port is written there as decimal text.
//
//   POST /channel {"engine": id | "main" (default), "channel": name (default
//        "vembra/window_native"), "method": string, "arguments": JSON (absent: null),
//        "wait": bool (default true)}
//        -> {"outcome":"success","value":...} | {"outcome":"error","code","message","details"}
//           | {"outcome":"not_implemented"}; with "wait" false the application makes the call
//        later from the platform thread's loop, drops the answer, and this answers
//        {"queued":true} at once
//   POST /channel-raw {"engine", "hex": message bytes} -> {"reply_hex", "decoded": outcome}
//   POST /windows/open {"title", "arguments": JSON} -> {"window_id", "engine", "hwnd"}
//   POST /windows/resize {"hwnd", "width", "height"} sets the outer size (SetWindowPos)
//   POST /windows/close {"hwnd"} posts WM_CLOSE
//   POST /quit {"sent": bool (default false)} closes the main window: posts WM_CLOSE, or with
//        "sent" sends it from the platform thread as soon as that thread takes sent messages
//        (also inside a nested loop), answering before it is done
//   POST /hang {"ms"}: the platform thread blocks, as a hung application's would, until
//        POST /hang/end or for at most ms; both answer at once
//   GET /windows, GET /plugins, GET /app: window state, registration record, application
//        state (with "pid", the process id, the paths the program and the application were
//        loaded from, and "window_events", what the window manager's event stream brought:
//        window_event_listener.h)
// Errors: 400 bad request, 404 no such engine or window, 502/504 a call that failed or timed out.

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
