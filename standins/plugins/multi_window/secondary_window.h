#pragma once
// One secondary window of the multi-window plug-in: a top-level window of the plug-in's own
// class whose client area is filled by the view of an engine of its own. The window owns
// its view controller (and with it the engine) and ends it when the window is destroyed.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "flutter/flutter_view_controller.h"
#include "foreign_controller.h"

namespace standin {

class SecondaryWindow {
 public:
  // Creates a visible window titled `title` and runs an engine on "data" with the
  // entrypoint arguments ["multi_window", "<id>", arguments_json]. Null when the window or
  // the engine's view cannot be made.
  static std::unique_ptr<SecondaryWindow> Create(int64_t id, const std::wstring& title,
                                                 const std::string& arguments_json);
  ~SecondaryWindow();
  SecondaryWindow(const SecondaryWindow&) = delete;
  SecondaryWindow& operator=(const SecondaryWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  int64_t id() const { return id_; }
  flutter::FlutterViewController* controller() const { return controller_.get(); }

  // What the host's callback is given: the controller, or with ForeignControllerWanted() a
  // copy that looks as another compiler's would. Either lives as long as this window.
  flutter::FlutterViewController* HandedOverController();

 private:
  explicit SecondaryWindow(int64_t id) : id_(id) {}
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void FitContent();

  int64_t id_;
  HWND hwnd_ = nullptr;
  std::unique_ptr<flutter::FlutterViewController> controller_;
  std::unique_ptr<ForeignController> foreign_controller_;
};

}  // namespace standin
