#pragma once
// The application's listener of the window manager's event stream
// ("standin/window_manager/events"): it listens once it starts and keeps what arrives (each
// event, error and the stream's end), for the automation endpoint's GET /app.

#include <cstdint>
#include <deque>
#include <nlohmann/json.hpp>
#include <string>

#include "flutter_windows.h"
#include "slim_lock.h"
#include "standin_dart.h"

namespace standin {

class WindowEventListener {
 public:
  static constexpr char kChannel[] = "standin/window_manager/events";

  explicit WindowEventListener(FlutterDesktopEngineRef engine);
  ~WindowEventListener();  // platform thread: stops taking the channel's messages
  WindowEventListener(const WindowEventListener&) = delete;
  WindowEventListener& operator=(const WindowEventListener&) = delete;

  // Platform thread: takes the channel's messages and asks for the stream.
  void Listen();

  // Any thread: {"listen": "pending" | "listening" | what went wrong, "count": messages so
  // far, "received": the latest of them, oldest first, each {"event": value} |
  // {"error": {"code", "message", "details"}} | {"end": true}}.
  nlohmann::json State() const;

 private:
  static void OnMessage(FlutterDesktopEngineRef engine, const char* channel,
                        const uint8_t* message, size_t message_size, StandinDartReplyRef reply,
                        void* user_data);

  FlutterDesktopEngineRef engine_;
  mutable SlimMutex mutex_;  // guards the fields below (read by HTTP threads)
  std::string listen_ = "pending";
  uint64_t count_ = 0;
  std::deque<nlohmann::json> received_;
};

}  // namespace standin
