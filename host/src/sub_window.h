#pragma once

#include <flutter/encodable_value.h>
#include <flutter/method_call.h>
#include <flutter/method_result.h>
#include <windows.h>

#include <memory>

// Called by the multi-window plug-in for each secondary window it creates; the argument is
// the new window's flutter::FlutterViewController, which stays the plug-in's.
void OnSubWindowCreated(void* flutter_view_controller);

// Answers a secondary engine's "vembra/window_native" channel; every method acts on target_window.
void HandleSubWindowCall(HWND target_window,
                         const flutter::MethodCall<flutter::EncodableValue>& call,
                         std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>> result);
