// Binary messages between the native side (FlutterDesktopMessenger...) and the application
// side (StandinDart...). All on the platform thread, except StandinDartCallNative.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <set>

#include "messaging.h"

#include "channel_buffers.h"
#include "engine_registry.h"
#include "erase_if.h"
#include "platform_thread.h"

namespace standin {
namespace {

// Answers still owed, platform thread only. A handle is valid while it is in its set.
std::set<_FlutterPlatformMessageResponseHandle*>& NativeOwes() {
  // Never freed, so the set can still be reached while the process shuts down.
  static auto* owed = new std::set<_FlutterPlatformMessageResponseHandle*>();
  return *owed;
}
std::set<StandinDartPendingReply*>& AppOwes() {
  static auto* owed = new std::set<StandinDartPendingReply*>();
  return *owed;
}

// A native -> application message waiting in the platform thread's queue.
struct QueuedMessage {
  StandinEngineId engine_id;
  std::string channel;
  std::vector<uint8_t> bytes;
  FlutterDesktopBinaryReply reply;
  void* user_data;
};

// Takes over the queued message and frees it on return. The engine is looked up by id rather than
// kept as a pointer, because it may have ended while the message waited in the queue.
void DeliverToApp(void* context) {
  std::unique_ptr<QueuedMessage> queued(static_cast<QueuedMessage*>(context));
  FlutterDesktopEngine* engine = FindEngine(queued->engine_id);
  if (!engine) return;  // the engine ended before the message came up
  if (queued->channel == kChannelBuffersControlChannel) {
    // The application's side reads these itself; no handler of its sees them.
    std::string problem;
    if (engine->shared->channel_buffers.Apply(queued->bytes.data(), queued->bytes.size(),
                                              &problem)) {
      engine->shared->Count(&StandinEngineCounters::control_messages);
    } else {
      engine->shared->Count(&StandinEngineCounters::control_messages_refused);
      std::fprintf(stderr, "flutter_windows: message on %s refused: %s\n",
                   kChannelBuffersControlChannel, problem.c_str());
    }
    // The sender gets the same empty answer whether the control message was applied or refused;
    // the two differ only in the counters and on stderr.
    if (queued->reply) queued->reply(nullptr, 0, queued->user_data);
    return;
  }
  auto handler = engine->app_handlers.find(queued->channel);
  if (handler == engine->app_handlers.end()) {
    // No handler on this channel: the sender gets an empty answer at once, and nothing is recorded
    // as owed or counted.
    if (queued->reply) queued->reply(nullptr, 0, queued->user_data);
    return;
  }
  auto* pending = new StandinDartPendingReply{queued->engine_id, queued->reply, queued->user_data};
  // Entered before the handler runs, since the handler may call StandinDartRespond before it
  // returns, and that call accepts only handles found in this set.
  AppOwes().insert(pending);
  engine->shared->Count(&StandinEngineCounters::messages_to_app);
  AppHandler target = handler->second;  // a copy: the handler may replace itself
  // The channel and bytes belong to the queued message and go with it when this function returns,
  // so a handler that answers later must copy what it needs. The pending handle outlives the call.
  target.handler(engine, queued->channel.c_str(), queued->bytes.data(), queued->bytes.size(),
                 pending, target.user_data);
}

// Copies the channel and the bytes, so the caller's buffers may go as soon as this returns. True
// means the message is queued, not that it was handled; on false the reply is not called.
bool QueueForApp(FlutterDesktopMessengerRef messenger, const char* channel, const uint8_t* message,
                 size_t message_size, FlutterDesktopBinaryReply reply, void* user_data) {
  if (!channel || !IsLiveMessenger(messenger)) return false;
  auto queued = std::make_unique<QueuedMessage>(
      QueuedMessage{messenger->engine.load()->shared->id, channel, {}, reply, user_data});
  if (message && message_size > 0) queued->bytes.assign(message, message + message_size);
  // The task carries no result back: the handler runs later, from the platform thread's loop,
  // never inside the sender's call.
  return PostTaskOwning(DeliverToApp, std::move(queued));
}

// What StandinDartCallNative waits for.
struct CallState {
  // Shared by the waiting thread and the platform thread through shared_ptr copies, so a caller
  // that times out can leave while the call still runs. The lock guards done, no_engine and reply;
  // engine_id, channel and message are filled in before the task is sent and only read afterwards.
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  bool no_engine = false;
  std::vector<uint8_t> reply;
  StandinEngineId engine_id;
  std::string channel;
  std::vector<uint8_t> message;
};

// Stores the result before setting done, all under the lock, so the waiting thread sees either
// nothing or the whole answer. A null or zero-length answer leaves reply empty.
void FinishCall(const std::shared_ptr<CallState>& state, const uint8_t* data, size_t size,
                bool no_engine) {
  std::lock_guard<std::mutex> hold(state->lock);
  if (data && size > 0) state->reply.assign(data, data + size);
  state->no_engine = no_engine;
  state->done = true;
  state->changed.notify_all();
}

void CallReply(const uint8_t* data, size_t size, void* user_data) {
  // Takes over the heap-allocated shared_ptr made in StartCall. The reply must therefore run at
  // most once, which holds because Respond erases the handle before calling it.
  std::unique_ptr<std::shared_ptr<CallState>> state(static_cast<std::shared_ptr<CallState>*>(user_data));
  FinishCall(*state, data, size, false);
}

// The platform thread's half of StandinDartCallNative. It owns the shared_ptr passed as context
// and frees it on return, even when the caller stopped waiting long ago.
void StartCall(void* context) {
  std::unique_ptr<std::shared_ptr<CallState>> state(static_cast<std::shared_ptr<CallState>*>(context));
  FlutterDesktopEngine* engine = FindEngine((*state)->engine_id);
  if (!engine) {
    FinishCall(*state, nullptr, 0, true);
    return;
  }
  // A second heap copy for the reply: the native callback may keep its handle and answer after
  // this function has returned and freed its own copy.
  auto* reply_state = new std::shared_ptr<CallState>(*state);
  // If no callback is set on the channel, CallReply runs inside this call with null and 0, and the
  // waiting thread gets STANDIN_CALL_OK with an empty buffer.
  StandinDartSendToNative(engine, (*state)->channel.c_str(), (*state)->message.data(),
                          (*state)->message.size(), CallReply, reply_state);
}

// Atomic because references may be released, and the count read, away from the platform thread.
std::atomic<size_t>& MessengerCount() {
  static std::atomic<size_t> count{0};
  return count;
}

// Answers a native handler's promise, on the platform thread.
void Respond(_FlutterPlatformMessageResponseHandle* owed, const uint8_t* data, size_t size) {
  // The pointer is only compared here, not followed, so a handle that was already answered and
  // deleted can be looked up.
  if (NativeOwes().erase(owed) == 0) return;  // answered already, or engine ended
  std::unique_ptr<_FlutterPlatformMessageResponseHandle> answered(owed);
  // Keeps null and zero together: data with size 0 becomes null and 0, and null with size 5 also
  // becomes null and 0. The reply itself is null when the sender asked for no answer.
  if (answered->reply) answered->reply(size > 0 ? data : nullptr, data ? size : 0, answered->user_data);
}

// An answer on its way from another thread. The handle may be answered or dropped before the task
// runs; Respond finds that out on the platform thread, where the set may be touched.
struct LateResponse {
  _FlutterPlatformMessageResponseHandle* owed;
  std::vector<uint8_t> bytes;
};

void SendLateResponse(void* context) {
  std::unique_ptr<LateResponse> late(static_cast<LateResponse*>(context));
  Respond(late->owed, late->bytes.data(), late->bytes.size());
}

}  // namespace

// The new messenger starts with one reference, which belongs to the engine until EndMessenger
// releases it.
FlutterDesktopMessenger* NewMessenger(FlutterDesktopEngine* engine) {
  auto* messenger = new FlutterDesktopMessenger();
  messenger->engine = engine;
  ++MessengerCount();
  return messenger;
}

void EndMessenger(FlutterDesktopMessenger* messenger) {
  {
    // Waits for a thread that holds FlutterDesktopMessengerLock, so while that thread keeps the
    // lock the messenger cannot change from available to ended.
    std::lock_guard<RecursiveLock> hold(messenger->lock);
    messenger->engine = nullptr;
    messenger->callbacks.clear();
  }
  // Outside the block on purpose: this may delete the messenger together with its lock, so the
  // guard must have let go first.
  FlutterDesktopMessengerRelease(messenger);
}

// Deletes the handles without calling their replies. An answer that arrives later finds its handle
// gone from the set and is dropped.
void ForgetPendingOf(StandinEngineId id) {
  EraseIf(NativeOwes(), [id](auto* handle) {
    if (handle->engine_id != id) return false;
    delete handle;
    return true;
  });
  EraseIf(AppOwes(), [id](auto* pending) {
    if (pending->engine_id != id) return false;
    delete pending;
    return true;
  });
}

}  // namespace standin

using namespace standin;

extern "C" {

// ---- native side ------------------------------------------------------------------------

bool FlutterDesktopMessengerSend(FlutterDesktopMessengerRef messenger, const char* channel,
                                 const uint8_t* message, const size_t message_size) {
  // With no reply function the application's handler still receives a pending handle; its answer
  // then goes nowhere.
  return QueueForApp(messenger, channel, message, message_size, nullptr, nullptr);
}

bool FlutterDesktopMessengerSendWithReply(FlutterDesktopMessengerRef messenger, const char* channel,
                                          const uint8_t* message, const size_t message_size,
                                          const FlutterDesktopBinaryReply reply, void* user_data) {
  return QueueForApp(messenger, channel, message, message_size, reply, user_data);
}

void FlutterDesktopMessengerSendResponse(FlutterDesktopMessengerRef messenger,
                                         const FlutterDesktopMessageResponseHandle* handle,
                                         const uint8_t* data, size_t data_length) {
  // The public type is const, but the set holds, and Respond deletes, the handle as non-const.
  auto* owed = const_cast<_FlutterPlatformMessageResponseHandle*>(handle);
  if (!owed) return;
  // Whoever answers after the engine may have ended holds a reference, so the messenger is
  // there to tell; the real library would hand such an answer to a freed engine.
  if (messenger && messenger->engine == nullptr) {
    CountEndedEngineCall(__func__);
    return;
  }
  if (!OnPlatformThread()) {
    // Answered from another thread: the answer goes to the sender from the platform thread.
    auto late = std::make_unique<LateResponse>(LateResponse{owed, {}});
    // The caller's buffer need only last for this call, so the bytes travel with the task.
    if (data && data_length > 0) late->bytes.assign(data, data + data_length);
    PostTaskOwning(SendLateResponse, std::move(late));
    return;
  }
  Respond(owed, data, data_length);
}

FlutterDesktopMessengerRef FlutterDesktopMessengerAddRef(FlutterDesktopMessengerRef messenger) {
  if (messenger) ++messenger->references;
  return messenger;
}

void FlutterDesktopMessengerRelease(FlutterDesktopMessengerRef messenger) {
  // The decrement and the test use one atomic result, so exactly one release sees zero. With two
  // references, the first release leaves 1 and the second reaches 0 and deletes.
  if (messenger && --messenger->references == 0) {
    delete messenger;
    --MessengerCount();
  }
}

// The answer holds only for the moment unless the caller already has FlutterDesktopMessengerLock.
// Asking while holding it works because the lock is recursive.
bool FlutterDesktopMessengerIsAvailable(FlutterDesktopMessengerRef messenger) {
  if (!messenger) return false;
  std::lock_guard<RecursiveLock> hold(messenger->lock);
  return messenger->engine != nullptr;
}

// Each call with a messenger needs one FlutterDesktopMessengerUnlock from the same thread. The
// caller also needs a reference, as the lock lives inside the messenger.
FlutterDesktopMessengerRef FlutterDesktopMessengerLock(FlutterDesktopMessengerRef messenger) {
  if (messenger) messenger->lock.lock();
  return messenger;
}

void FlutterDesktopMessengerUnlock(FlutterDesktopMessengerRef messenger) {
  if (messenger) messenger->lock.unlock();
}

// Includes messengers whose engine has ended but to which somebody still holds a reference.
size_t StandinCountMessengers() { return MessengerCount(); }

// One callback per channel: setting another replaces the first, and null removes it.
void FlutterDesktopMessengerSetCallback(FlutterDesktopMessengerRef messenger, const char* channel,
                                        FlutterDesktopMessageCallback callback, void* user_data) {
  if (!channel || !IsLiveMessenger(messenger)) return;
  if (callback) {
    messenger->callbacks[channel] = {callback, user_data};
  } else {
    messenger->callbacks.erase(channel);
  }
}

// ---- application side -------------------------------------------------------------------

bool StandinDartSendToNative(FlutterDesktopEngineRef engine, const char* channel,
                             const uint8_t* message, size_t message_size,
                             StandinDartReplyFn reply, void* user_data) {
  // False means the message was not accepted and the reply will not be called, so the caller keeps
  // charge of its user_data.
  if (!channel || !IsLiveEngine(engine)) return false;
  auto callback = engine->messenger->callbacks.find(channel);
  if (callback == engine->messenger->callbacks.end()) {
    // Nobody listens on the channel: answered empty at once, and still true, because the caller
    // has had its reply.
    if (reply) reply(nullptr, 0, user_data);
    return true;
  }
  auto* handle = new _FlutterPlatformMessageResponseHandle{engine->shared->id, reply, user_data};
  // Entered before the callback runs, since the callback may answer through
  // FlutterDesktopMessengerSendResponse before it returns.
  NativeOwes().insert(handle);
  engine->shared->Count(&StandinEngineCounters::messages_to_native);
  FlutterDesktopMessage delivered = {};
  delivered.struct_size = sizeof(delivered);
  std::string channel_name = channel;  // the callback may drop the caller's string
  delivered.channel = channel_name.c_str();
  delivered.message = message_size > 0 ? message : nullptr;
  delivered.message_size = message ? message_size : 0;
  delivered.response_handle = handle;
  // A copy: the callback may replace or remove itself through FlutterDesktopMessengerSetCallback,
  // which would change or free the map entry.
  FlutterDesktopMessenger::Callback target = callback->second;
  // Runs inside the sender's call. The message struct and channel name last only until the
  // callback returns; the response handle lasts until it is answered or the engine ends.
  target.callback(engine->messenger, &delivered, target.user_data);
  return true;
}

void StandinDartSetMessageHandler(FlutterDesktopEngineRef engine, const char* channel,
                                  StandinDartMessageHandler handler, void* user_data) {
  if (!channel || !IsLiveEngine(engine)) return;
  if (handler) {
    engine->app_handlers[channel] = {handler, user_data};
  } else {
    engine->app_handlers.erase(channel);
  }
}

void StandinDartRespond(StandinDartReplyRef reply, const uint8_t* data, size_t size) {
  // Erasing first makes the handle good for one answer, even if the reply function leads back
  // here.
  if (!reply || AppOwes().erase(reply) == 0) return;  // answered already, or engine ended
  std::unique_ptr<StandinDartPendingReply> answered(reply);
  if (answered->reply) {
    answered->reply(size > 0 ? data : nullptr, data ? size : 0, answered->user_data);
  }
}

// Counterpart of the new[] in StandinDartCallNative. It frees the bytes, not the struct, and
// clearing the fields makes a second call do nothing.
void StandinFreeBuffer(StandinBuffer* buffer) {
  if (!buffer) return;
  delete[] buffer->data;
  buffer->data = nullptr;
  buffer->size = 0;
}

// Sends a message to a native callback from another thread and blocks until it is answered. The
// wait has two parts, getting StartCall run and then waiting for the reply, and timeout_ms covers
// both together.
StandinCallStatus StandinDartCallNative(StandinEngineId engine, const char* channel,
                                        const uint8_t* message, size_t message_size,
                                        DWORD timeout_ms, StandinBuffer* reply) {
  // Cleared before any return, so whatever the status, the buffer can be handed to
  // StandinFreeBuffer.
  if (reply) *reply = {};
  if (!HasPlatformThread()) return STANDIN_CALL_NO_PLATFORM;
  // Waiting here on the platform thread would block the very thread that has to deliver a late
  // answer.
  if (OnPlatformThread()) return STANDIN_CALL_WRONG_THREAD;
  auto state = std::make_shared<CallState>();
  state->engine_id = engine;
  state->channel = channel ? channel : "";
  if (message && message_size > 0) state->message.assign(message, message + message_size);
  ULONGLONG started = GetTickCount64();
  // Sent, not posted: the call also goes through while the platform thread waits for this
  // thread in StandinWaitPumpingPlatformCalls (an application stopping its server).
  if (!SendTask(StartCall, new std::shared_ptr<CallState>(state), timeout_ms)) {
    return STANDIN_CALL_TIMEOUT;  // the task owns its copy of the state
  }
  // What the send used up is taken off the wait: with a timeout of 1000 and 300 spent, 700 remain;
  // with 1200 spent, 0 remain, and the unsigned subtraction is never reached.
  ULONGLONG spent = GetTickCount64() - started;
  DWORD remaining = timeout_ms == INFINITE ? INFINITE
                    : spent >= timeout_ms  ? 0
                                           : static_cast<DWORD>(timeout_ms - spent);
  // StartCall having run does not mean the answer is there, as the callback may answer later. The
  // predicate is tested before waiting, so an answer that is already in succeeds even with 0
  // remaining.
  std::unique_lock<std::mutex> hold(state->lock);
  if (remaining == INFINITE) {
    state->changed.wait(hold, [&state] { return state->done; });
  } else if (!state->changed.wait_for(hold, std::chrono::milliseconds(remaining),
                                      [&state] { return state->done; })) {
    return STANDIN_CALL_TIMEOUT;
  }
  if (state->no_engine) return STANDIN_CALL_NO_ENGINE;
  if (reply && !state->reply.empty()) {
    // The caller owns this copy and frees it with StandinFreeBuffer. An empty answer leaves data
    // null and size 0.
    reply->data = new uint8_t[state->reply.size()];
    std::memcpy(reply->data, state->reply.data(), state->reply.size());
    reply->size = state->reply.size();
  }
  return STANDIN_CALL_OK;
}

}  // extern "C"
