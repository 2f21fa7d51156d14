/*
 * Offers HTTP routes that drive and inspect the running application. Route wraps each handler, so
 * a handler just returns JSON or throws, and the wrapper makes the reply. Handlers run on the
 * server's threads: they reach native code by a call to an engine's channel, and windows mostly by
 * work handed to the platform thread, whose results come back through captured locals. A route
 * that must not wait queues a task or starts a thread and answers at once.
 */
#include "automation_routes.h"

#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_instances.h"
#include "encodable_json.h"
#include "grow_and_retry.h"
#include "method_outcome.h"
#include "module_path.h"
#include "platform_thread.h"
#include "standin_dart.h"
#include "win32/utf_conversion.h"
#include "window_report.h"

namespace standin {
namespace {

using nlohmann::json;
// Bounds how long a request waits for native code; when it runs out, the client gets 504.
constexpr DWORD kCallTimeoutMs = 15000;
constexpr char kWindowChannel[] = "vembra/window_native";

// Thrown by the helpers below to end a request with this status. It does not derive from
// std::exception, so Route needs a catch clause of its own for it.
struct RequestError {
  int status;
  std::string message;
};

void Reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

// An empty body counts as {}, so a route with only optional members can be posted without one.
// With exceptions off, parse gives a discarded value for malformed text; that is not an object
// either, so it ends in the same 400 as an array or a number.
json ParseBody(const httplib::Request& req) {
  if (req.body.empty()) return json::object();
  json body = json::parse(req.body, nullptr, false);
  if (!body.is_object()) throw RequestError{400, "body must be a JSON object"};
  return body;
}

std::vector<StandinEngineInfo> LiveEngines() {
  return GrowAndRetry<std::vector<StandinEngineInfo>>(StandinEnumerateEngines);
}

// A missing member means the main engine. The parser stores non-negative whole numbers as
// unsigned, so -1 or 1.5 gives 400. Whether the engine still lives is not checked here; CallNative
// answers 404 for one that does not.
uint64_t EngineFromBody(const json& body, const AutomationContext& context) {
  auto it = body.find("engine");
  if (it == body.end() || *it == "main") return context.main_engine;
  if (it->is_number_unsigned()) return it->get<uint64_t>();
  throw RequestError{400, "engine must be \"main\" or an engine id"};
}

// Only turns the number into a handle. Callers must pass it through IsOwnTopLevelWindow before
// acting on it.
HWND HwndFromBody(const json& body) {
  auto it = body.find("hwnd");
  if (it == body.end() || !it->is_number_unsigned()) throw RequestError{400, "hwnd must be a number"};
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(it->get<uint64_t>()));
}

std::vector<uint8_t> HexBytes(const std::string& hex) {
  if (hex.size() % 2) throw RequestError{400, "hex must have an even length"};
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    size_t used = 0;
    int value = 0;
    try {
      value = std::stoi(hex.substr(i, 2), &used, 16);
    } catch (const std::exception&) {
    }
    // used counts the characters that stoi read. "1g" stops after one, and "g1" throws and leaves
    // it at 0, so both are refused; "0f" reads two and gives 15.
    if (used != 2) throw RequestError{400, "hex holds a non-hex digit"};
    bytes.push_back(static_cast<uint8_t>(value));
  }
  return bytes;
}

std::string Hex(const uint8_t* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < size; ++i) {
    // High half first: 0x2f gives 2 and then f.
    hex.push_back(kDigits[data[i] >> 4]);
    hex.push_back(kDigits[data[i] & 15]);
  }
  return hex;
}

// Frees the native reply on every way out of a scope, also when CallNative or DecodeAnswer throws.
struct OwnedBuffer {
  StandinBuffer buffer{};
  ~OwnedBuffer() { StandinFreeBuffer(&buffer); }
};

// Sends raw bytes to a channel of an engine, as the application would, and waits.
void CallNative(uint64_t engine, const char* channel, const std::vector<uint8_t>& message,
                OwnedBuffer& reply) {
  switch (StandinDartCallNative(engine, channel, message.data(), message.size(), kCallTimeoutMs,
                                &reply.buffer)) {
    case STANDIN_CALL_OK:
      return;
    case STANDIN_CALL_NO_ENGINE:
      throw RequestError{404, "no live engine " + std::to_string(engine)};
    case STANDIN_CALL_TIMEOUT:
      throw RequestError{504, "no answer in time"};
    default:
      throw RequestError{500, "the call could not be made"};
  }
}

json CallMethod(uint64_t engine, const char* channel, const std::string& method,
                const flutter::EncodableValue& arguments) {
  OwnedBuffer reply;
  CallNative(engine, channel, EncodeMethodCall(method, arguments), reply);
  // The decoded value is built before reply is destroyed and its bytes are freed.
  return DecodeAnswer(reply.buffer.data, reply.buffer.size);
}

// Callers capture locals by reference and read them right after, so this relies on
// RunOnPlatformThread returning only once the work is done.
void OnPlatform(const std::function<void()>& work) {
  if (!RunOnPlatformThread(work)) throw RequestError{503, "no platform thread"};
}

// Wraps a handler: RequestError and malformed JSON become JSON error replies.
httplib::Server::Handler Route(std::function<json(const httplib::Request&)> handler) {
  return [handler](const httplib::Request& req, httplib::Response& res) {
    try {
      // The handler finishes before Reply touches the response, so one that throws leaves no
      // half-made answer behind.
      Reply(res, 200, handler(req));
    } catch (const RequestError& e) {
      Reply(res, e.status, {{"error", e.message}});
    } catch (const json::exception& e) {
      // Covers what the handlers leave to the JSON library, such as a missing width in at() or a
      // "wait" that is not a boolean.
      Reply(res, 400, {{"error", e.what()}});
    }
  };
}

// A call that the application makes from its own work on the platform thread, without
// anyone waiting for the answer.
struct QueuedCall {
  // An id and not a pointer, because the engine may be gone by the time the task runs;
  // SendQueuedCall looks it up then.
  uint64_t engine;
  std::string channel;
  std::vector<uint8_t> message;
};

void SendQueuedCall(void* context) {
  // Takes ownership first, so the call is freed even when its engine no longer exists and nothing
  // is sent.
  std::unique_ptr<QueuedCall> call(static_cast<QueuedCall*>(context));
  if (FlutterDesktopEngineRef engine = StandinEngineFromId(call->engine))
    StandinDartSendToNative(engine, call->channel.c_str(), call->message.data(),
                            call->message.size(), nullptr, nullptr);
}

// Makes a method call in one of two ways: by default it waits and returns the decoded answer; with
// "wait": false it only queues the call and cannot tell how it ended.
json PostChannel(const json& body, const AutomationContext& context) {
  auto method = body.find("method");
  if (method == body.end() || !method->is_string()) throw RequestError{400, "method must be a string"};
  auto arguments = body.find("arguments");
  const std::string channel = body.value("channel", std::string(kWindowChannel));
  const flutter::EncodableValue call_arguments =
      arguments == body.end() ? flutter::EncodableValue() : JsonToEncodable(*arguments);
  if (body.value("wait", true)) {
    return CallMethod(EngineFromBody(body, context), channel.c_str(), method->get<std::string>(),
                      call_arguments);
  }
  // The engine is read and the message encoded here, on the request's thread, so that bad input
  // still becomes an error reply.
  auto queued = std::make_unique<QueuedCall>(QueuedCall{
      EngineFromBody(body, context), channel, EncodeMethodCall(method->get<std::string>(), call_arguments)});
  // Passes get() and not release(), so that a failed post still frees the call. After a successful
  // one the task may already have deleted it, which is why nothing below reads through the
  // pointer.
  if (!StandinPostToPlatformThread(SendQueuedCall, queued.get())) {
    throw RequestError{503, "no platform thread"};
  }
  queued.release();  // SendQueuedCall owns it now
  return {{"queued", true}};
}

// Sends the given bytes as they are, without the method-call encoding, so a test can also send
// messages that are not well formed. The reply comes back both as hex and decoded.
json PostChannelRaw(const json& body, const AutomationContext& context) {
  auto hex = body.find("hex");
  if (hex == body.end() || !hex->is_string()) throw RequestError{400, "hex must be a string"};
  OwnedBuffer reply;
  CallNative(EngineFromBody(body, context), kWindowChannel, HexBytes(hex->get<std::string>()),
             reply);
  return {{"reply_hex", Hex(reply.buffer.data, reply.buffer.size)},
          {"decoded", DecodeAnswer(reply.buffer.data, reply.buffer.size)}};
}

json OpenWindow(const json& body, const AutomationContext& context) {
  // Fetched as plain JSON first, so that a title of another type gets the message below and not
  // the JSON library's.
  const json title = body.value("title", json(""));
  if (!title.is_string()) throw RequestError{400, "title must be a string"};
  flutter::EncodableMap arguments{
      {flutter::EncodableValue("title"), flutter::EncodableValue(title.get<std::string>())},
      {flutter::EncodableValue("arguments"),
       flutter::EncodableValue(body.value("arguments", json::object()).dump())}};
  json outcome = CallMethod(context.main_engine, "standin/multi_window", "createWindow",
                            flutter::EncodableValue(arguments));
  if (outcome["outcome"] != "success") throw RequestError{502, "createWindow: " + outcome.dump()};
  const int64_t window_id = outcome["value"].value("windowId", int64_t{-1});
  // The window's application starts from the message loop shortly after the window.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::optional<uint64_t> engine;
  // Waits on the request's thread, which leaves the platform thread free to start the window's
  // application. It looks every 20 ms for up to 10 s; if nothing turns up, the reply still gives
  // the window, with a null engine.
  while (!(engine = EngineOfSecondaryWindow(window_id)) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return {{"window_id", window_id},
          {"hwnd", outcome["value"].value("hwnd", int64_t{0})},
          {"engine", engine ? json(*engine) : json(nullptr)}};
}

json Windows() {
  json report;
  // Engines and windows are read in one task, so both lists describe the same moment as far as the
  // platform thread changes them. A window that is no engine's root is given -1.
  OnPlatform([&] {
    std::vector<StandinEngineInfo> engines = LiveEngines();
    report = ReportTopLevelWindows([&](HWND top_level) -> long long {
      for (const auto& e : engines)
        if (e.root == top_level) return static_cast<long long>(e.id);
      return -1;
    });
  });
  return report;
}

json Plugins() {
  const auto records =
      GrowAndRetry<std::vector<StandinPluginRegistration>>(StandinGetPluginRegistrations);
  json list = json::array();
  for (const auto& r : records)
    list.push_back({{"name", r.plugin_name},
                    {"order", r.order},
                    {"registrar_valid", r.registrar_valid != 0},
                    {"engine", r.engine_id},
                    {"registrar_name", r.registrar_name}});
  return list;
}

// The module this code is part of: the application library.
HMODULE ApplicationModule() { return ModuleOf(reinterpret_cast<const void*>(&ApplicationModule)); }

json App(const AutomationContext& context) {
  json engines = json::array();
  for (const AppInstance& instance : AppInstances()) {
    json entry = {{"engine", instance.engine_id},
                  {"main", instance.is_main},
                  {"arguments", instance.arguments}};
    StandinEngineCounters counters{};
    // The list of instances is a copy, so an engine may have stopped since. Its entry then simply
    // lacks counters or status.
    if (StandinGetEngineCounters(instance.engine_id, &counters))
      entry["counters"] = {{"font_reloads", counters.font_reloads},
                           {"redraws", counters.redraws}};
    char status[1024] = {};
    if (StandinGetStatusText(instance.engine_id, status, sizeof status)) entry["status"] = status;
    engines.push_back(entry);
  }
  // The application's own state is the base of the reply; the members set below replace any of the
  // same name.
  json app = context.app_state ? context.app_state() : json::object();
  // How many processes share this process's console, 0 when it has none: a start from a
  // console attaches the host to it. Sampled on the platform thread, where the host attached.
  // The count is what Wine reports for every kind of console; its console window and code
  // pages stay empty for a console without a terminal.
  DWORD console_processes = 0;
  // Calls RunOnPlatformThread directly because OnPlatform would throw: without a platform thread
  // the reply only lacks this member.
  if (RunOnPlatformThread([&] {
        DWORD ids[8];
        // When more than 8 processes share the console, the call returns the number needed, so the
        // count is right although the ids do not fit. On failure it returns 0.
        console_processes = GetConsoleProcessList(ids, 8);
      }))
    app["console_processes"] = console_processes;
  // Where the program and the application were loaded from: an installed copy or a build tree.
  app["program_path"] = win32::Utf16ToUtf8Lossy(ModulePath(nullptr));
  // Looks up the module by an address inside it, while the null handle above stands for the
  // program's executable.
  app["application_path"] = win32::Utf16ToUtf8Lossy(ModulePath(ApplicationModule()));
  app["main_engine"] = context.main_engine;
  app["pid"] = GetCurrentProcessId();
  app["engines"] = engines;
  return app;
}

// The handle comes from a request, so it may be stale, a child window or another process's. Only a
// live window of this process that is its own root passes.
bool IsOwnTopLevelWindow(HWND hwnd) {
  DWORD pid = 0;
  return IsWindow(hwnd) && GetWindowThreadProcessId(hwnd, &pid) && pid == GetCurrentProcessId() &&
         GetAncestor(hwnd, GA_ROOT) == hwnd;
}

json CloseOwnWindow(HWND hwnd) {
  bool posted = false;
  // Check and post share one task, so a window of the platform thread cannot be destroyed between
  // them. True means that WM_CLOSE was queued, not that the window has closed.
  OnPlatform([&] { posted = IsOwnTopLevelWindow(hwnd) && PostMessageW(hwnd, WM_CLOSE, 0, 0); });
  if (!posted) throw RequestError{404, "no such top-level window of this process"};
  return {{"posted", true}};
}

json ResizeOwnWindow(const json& body) {
  HWND hwnd = HwndFromBody(body);
  const int width = body.at("width").get<int>();
  const int height = body.at("height").get<int>();
  bool resized = false;
  OnPlatform([&] {
    resized = IsOwnTopLevelWindow(hwnd) &&
              SetWindowPos(hwnd, nullptr, 0, 0, width, height,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  });
  if (!resized) throw RequestError{404, "no such top-level window of this process"};
  return {{"resized", true}};
}

void SendCloseOnPlatform(void* context) {
  SendMessageW(static_cast<HWND>(context), WM_CLOSE, 0, 0);
}

json Quit(const json& body, const AutomationContext& context) {
  HWND root = nullptr;
  // The window is looked up anew for each request, so a main engine that has gone gives 404.
  OnPlatform([&] {
    for (const auto& e : LiveEngines())
      if (e.id == context.main_engine) root = e.root;
  });
  if (!root) throw RequestError{404, "the main engine has no window"};
  if (!body.value("sent", false)) return CloseOwnWindow(root);
  // As a plug-in's handler would close it: at once, whatever the platform thread is busy
  // with. The close ends this application, which waits for requests in flight, so this one
  // answers first and leaves the close to a thread of its own.
  std::thread([root] { StandinRunOnPlatformThread(SendCloseOnPlatform, root); }).detach();
  return {{"sent", true}};
}

// Ends a hang that /hang started; set while no hang is wanted.
HANDLE HangOver() {
  // The arguments make it a manual-reset event that starts out set. Once set, it stays so and also
  // lets hangs that are still queued pass at once. The static is created on first use, even if two
  // requests arrive together.
  static HANDLE over = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // lives as the process
  return over;
}

// Blocks the platform thread, as a hung application would, until /hang/end or the time is
// up; answers at once.
json Hang(const json& body) {
  const json ms = body.value("ms", json(nullptr));
  // A missing ms is null and fails the type test, which must come before get. The limit of 600000
  // is ten minutes and fits a DWORD, so the casts below lose nothing.
  if (!ms.is_number_unsigned() || ms.get<uint64_t>() > 600000)
    throw RequestError{400, "ms must be a number of milliseconds up to 600000"};
  if (!HangOver()) throw RequestError{500, "no event to end a hang with"};
  // Must come before the post: a task that found the event still set would not block at all.
  ResetEvent(HangOver());
  // The duration travels in the task's context itself: nothing to allocate or free.
  const auto hang_for = static_cast<uintptr_t>(ms.get<uint64_t>());
  // The lambda captures nothing, so it converts to the plain function pointer needed here; the
  // event is reached through HangOver.
  const bool posted = StandinPostToPlatformThread(
      [](void* context) {
        WaitForSingleObject(HangOver(), static_cast<DWORD>(reinterpret_cast<uintptr_t>(context)));
      },
      reinterpret_cast<void*>(hang_for));
  if (!posted) {
    // No task will wait, so the event goes back to its state for no hang wanted.
    SetEvent(HangOver());
    throw RequestError{503, "no platform thread"};
  }
  return {{"hanging_ms", ms}};
}

// Runs on the request's own thread, so it works while the platform thread is blocked. Without a
// hang it changes nothing, as the event is already set.
json EndHang() {
  if (!HangOver() || !SetEvent(HangOver())) throw RequestError{500, "no event to end a hang with"};
  return {{"ended", true}};
}

}  // namespace

void AddAutomationRoutes(httplib::Server& server, AutomationContext context) {
  // The routes outlive this call, so the lambdas share ownership of the context; it is freed with
  // the last of them.
  auto ctx = std::make_shared<AutomationContext>(std::move(context));
  server.Post("/channel", Route([ctx](const auto& req) { return PostChannel(ParseBody(req), *ctx); }));
  server.Post("/channel-raw",
              Route([ctx](const auto& req) { return PostChannelRaw(ParseBody(req), *ctx); }));
  server.Post("/windows/open",
              Route([ctx](const auto& req) { return OpenWindow(ParseBody(req), *ctx); }));
  server.Post("/windows/close",
              Route([](const auto& req) { return CloseOwnWindow(HwndFromBody(ParseBody(req))); }));
  server.Post("/windows/resize",
              Route([](const auto& req) { return ResizeOwnWindow(ParseBody(req)); }));
  server.Post("/quit", Route([ctx](const auto& req) { return Quit(ParseBody(req), *ctx); }));
  server.Post("/hang", Route([](const auto& req) { return Hang(ParseBody(req)); }));
  server.Post("/hang/end", Route([](const auto&) { return EndHang(); }));
  server.Get("/windows", Route([](const auto&) { return Windows(); }));
  server.Get("/plugins", Route([](const auto&) { return Plugins(); }));
  server.Get("/app", Route([ctx](const auto&) { return App(*ctx); }));
}

}  // namespace standin
