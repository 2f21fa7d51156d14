#pragma once
// The main window: the main engine's view and its native window channel.

#include <flutter/dart_project.h>
#include <flutter/encodable_value.h>
#include <flutter/flutter_view_controller.h>
#include <flutter/method_channel.h>
#include <windows.h>

#include <memory>

#include "win32_window.h"

// The main window: its whole client area is the main engine's Flutter view, and the main
// engine's native window channel acts on it.
class FlutterWindow : public Win32Window {
 public:
  explicit FlutterWindow(const flutter::DartProject& dart_project);
  ~FlutterWindow() override;

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
  bool OnCreate() override;
  void OnDestroy() override;

 private:
  flutter::DartProject project;
  std::unique_ptr<flutter::FlutterViewController> view_controller;
  std::unique_ptr<flutter::MethodChannel<flutter::EncodableValue>> window_channel;
};
