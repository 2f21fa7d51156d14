/*
 * Dispatches the thread's messages, testing the stop flag before each wait, since GetMessageW
 * blocks until one arrives.
 */
#include "message_loop.h"

#include <windows.h>

#include <utility>

namespace {
constexpr UINT kWakeUpMs = 100;
}  // namespace

MessageLoop::MessageLoop(std::function<bool()> while_true) : keep_running(std::move(while_true)) {}

void MessageLoop::Run() {
  running = true;
  MSG message;
  while (!ended && keep_running() && ::GetMessageW(&message, nullptr, 0, 0)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  running = false;
  wake_up.reset();
}

void MessageLoop::End() {
  ended = true;
  // Before Run there is no wait to wake: the flag alone makes it return at once.
  if (running && !wake_up) {
    wake_up.reset(::SetTimer(nullptr, 0, kWakeUpMs, nullptr));
  }
}
