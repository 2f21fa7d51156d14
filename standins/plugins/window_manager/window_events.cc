#include "window_events.h"

#include <windows.h>

// Before the event channel's header, which needs it as C++17 with this toolchain.
#include "unique_ptr_output_workaround.h"

#include <flutter/encodable_value.h>
#include <flutter/event_channel.h>
#include <flutter/event_stream_handler_functions.h>
#include <flutter/standard_method_codec.h>

#include <memory>
#include <optional>
#include <string>

namespace standin {
namespace {

constexpr char kChannel[] = "standin/window_manager/events";

flutter::EncodableValue SizeEvent(const char* event, int width, int height) {
  return flutter::EncodableValue(flutter::EncodableMap{
      {flutter::EncodableValue("event"), flutter::EncodableValue(event)},
      {flutter::EncodableValue("width"), flutter::EncodableValue(int32_t{width})},
      {flutter::EncodableValue("height"), flutter::EncodableValue(int32_t{height})}});
}

// The stream: one listen at a time, sending through the sink of the latest listen while a
// window-procedure delegate sees the main window's messages.
class WindowEvents : public flutter::Plugin {
 public:
  explicit WindowEvents(flutter::PluginRegistrarWindows* registrar)
      : registrar_(registrar),
        channel_(registrar->messenger(), kChannel, &flutter::StandardMethodCodec::GetInstance()) {
    channel_.SetStreamHandler(std::make_unique<flutter::StreamHandlerFunctions<>>(
        [this](const flutter::EncodableValue*, std::unique_ptr<flutter::EventSink<>>&& events) {
          return Listen(std::move(events));
        },
        [this](const flutter::EncodableValue*) {
          Stop();
          return std::unique_ptr<flutter::StreamHandlerError<>>();
        }));
  }

  // Ends with its registrar, before the messenger: nothing reaches this object afterwards.
  ~WindowEvents() override {
    channel_.SetStreamHandler(nullptr);
    Stop();
  }

 private:
  std::unique_ptr<flutter::StreamHandlerError<>> Listen(
      std::unique_ptr<flutter::EventSink<>> events) {
    Stop();  // the channel cancels a running stream first; this keeps to one all the same
    flutter::FlutterView* engine_view = registrar_->GetView();  // null for a headless engine
    HWND view = engine_view ? engine_view->GetNativeWindow() : nullptr;
    HWND root = view ? GetAncestor(view, GA_ROOT) : nullptr;
    if (!root) {
      return std::make_unique<flutter::StreamHandlerError<>>(
          "no_window", "the engine has no view window", nullptr);
    }
    sink_ = std::move(events);
    RECT client{};
    GetClientRect(root, &client);
    sink_->Success(SizeEvent("size", client.right, client.bottom));
    delegate_ = registrar_->RegisterTopLevelWindowProcDelegate(
        [this, root](HWND hwnd, UINT message, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
          if (hwnd == root && message == WM_SIZE && sink_) {
            sink_->Success(SizeEvent("resize", LOWORD(lparam), HIWORD(lparam)));
          }
          return std::nullopt;  // seen, not handled: the host sizes its window as usual
        });
    return nullptr;
  }

  void Stop() {
    if (delegate_) registrar_->UnregisterTopLevelWindowProcDelegate(*delegate_);
    delegate_.reset();
    sink_.reset();
  }

  flutter::PluginRegistrarWindows* registrar_;
  flutter::EventChannel<> channel_;
  std::unique_ptr<flutter::EventSink<>> sink_;
  std::optional<int> delegate_;
};

}  // namespace

void AddWindowEvents(flutter::PluginRegistrarWindows* registrar) {
  registrar->AddPlugin(std::make_unique<WindowEvents>(registrar));
}

}  // namespace standin
