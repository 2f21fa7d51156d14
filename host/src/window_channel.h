#pragma once
// The native window channel: on every engine of the host, the application's way to act on the
// top-level window that shows that engine's view.

#include <flutter/binary_messenger.h>
#include <flutter/encodable_value.h>
#include <flutter/method_call.h>
#include <flutter/method_channel.h>
#include <flutter/method_result.h>
#include <windows.h>

#include <memory>

inline constexpr char kWindowChannelName[] = "vembra/window_native";

// The two kinds of window that answer the channel. Each knows its own methods of the one
// table in window_channel.cpp and writes debug lines of its own.
enum class WindowKind { kMain, kSecondary };

// Answers one call for a window of the given kind: the entry line, then for a method this kind
// knows its line (if any), its action on the window and success with true; for any other name
// the unknown-method line and not implemented. Arguments are never read.
void AnswerWindowCall(WindowKind kind, HWND window,
                      const flutter::MethodCall<flutter::EncodableValue>& call,
                      std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>> result);

// Makes the channel on an engine's messenger, answered for window, and writes the registration
// line. The handler stays registered with the messenger after the channel object has gone.
std::unique_ptr<flutter::MethodChannel<flutter::EncodableValue>> OpenWindowChannel(
    flutter::BinaryMessenger* messenger, WindowKind kind, HWND window);
