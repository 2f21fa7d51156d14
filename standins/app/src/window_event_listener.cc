/*
 * Subscribes to the window manager's event channel and keeps a bounded history of what arrives.
 * Listen installs the handler and sends the "listen" call; messages then reach OnMessage, which
 * decodes them, stores them under the mutex and replies empty. State copies the result out under
 * the same mutex for HTTP threads.
 */
#include "window_event_listener.h"

#include <mutex>
#include <vector>

#include "method_outcome.h"

namespace standin {
namespace {

// The history is capped but the count is not: after 65 messages the first is gone, 64 remain and
// the count says 65.
constexpr size_t kKeptMessages = 64;

// An event message as the application's side of an event channel reads it: a success
// envelope is an event, an error envelope an error, an empty message the end.
nlohmann::json ReadEventMessage(const uint8_t* message, size_t size) {
  const nlohmann::json outcome = DecodeAnswer(message, size);
  if (outcome["outcome"] == "success") return {{"event", outcome["value"]}};
  if (outcome["outcome"] == "error") {
    return {{"error",
             {{"code", outcome["code"]}, {"message", outcome["message"]}, {"details", outcome["details"]}}}};
  }
  if (outcome["outcome"] == "not_implemented") return {{"end", true}};
  return {{"undecodable", true}};
}

}  // namespace

WindowEventListener::WindowEventListener(FlutterDesktopEngineRef engine) : engine_(engine) {}

WindowEventListener::~WindowEventListener() {
  // The handler holds a raw pointer to this object, so it is removed before the object goes; an id
  // of 0 is taken to mean that the engine is no longer live.
  if (StandinEngineGetId(engine_) != 0) StandinDartSetMessageHandler(engine_, kChannel, nullptr, nullptr);
}

void WindowEventListener::Listen() {
  // Installed before asking for the stream, so that events sent as soon as it opens find a
  // handler.
  StandinDartSetMessageHandler(engine_, kChannel, OnMessage, this);
  const bool sent = CallNativeMethod(
      engine_, kChannel, "listen", flutter::EncodableValue(), [this](const nlohmann::json& outcome) {
        // The answer may come while CallNativeMethod is still running, so Listen must not hold
        // this mutex across that call.
        std::lock_guard<SlimMutex> hold(mutex_);
        listen_ = outcome["outcome"] == "success" ? "listening" : outcome.dump();
      });
  if (!sent) {
    std::lock_guard<SlimMutex> hold(mutex_);
    listen_ = "engine not live";
  }
}

void WindowEventListener::OnMessage(FlutterDesktopEngineRef, const char*, const uint8_t* message,
                                    size_t message_size, StandinDartReplyRef reply,
                                    void* user_data) {
  auto* self = static_cast<WindowEventListener*>(user_data);
  // Decoded before locking, which keeps readers from waiting on the conversion.
  nlohmann::json read = ReadEventMessage(message, message_size);
  {
    std::lock_guard<SlimMutex> hold(self->mutex_);
    ++self->count_;
    self->received_.push_back(std::move(read));
    if (self->received_.size() > kKeptMessages) self->received_.pop_front();
  }
  StandinDartRespond(reply, nullptr, 0);  // events want no answer
}

nlohmann::json WindowEventListener::State() const {
  std::lock_guard<SlimMutex> hold(mutex_);
  return {{"listen", listen_},
          {"count", count_},
          {"received", nlohmann::json(std::vector<nlohmann::json>(received_.begin(), received_.end()))}};
}

}  // namespace standin
