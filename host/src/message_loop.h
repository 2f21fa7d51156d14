#pragma once
// The host's message loop on the main thread, which is also the platform thread.

#include <functional>

#include "thread_timer.h"

// The loop that takes and dispatches the messages of the thread it runs on.
class MessageLoop {
 public:
  // while_true is asked before each wait for a message: once it yields false, Run returns.
  explicit MessageLoop(std::function<bool()> while_true);
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // Runs the thread's messages until the quit message comes, keep_running yields false or
  // End is called.
  void Run();

  // Ends the loop; on the loop's thread, from anything that Run dispatches. A nested loop that
  // runs at that moment (the system's move loop of a window drag, say) may take the quit
  // message for itself and, when it ran inside a sent message, return into a wait that no
  // other message ends. So from now until Run returns, the thread is woken now and then.
  void End();

 private:
  std::function<bool()> keep_running;
  bool running = false;
  bool ended = false;
  // A timer without a procedure: its WM_TIMER only makes the wait return.
  ScopedThreadTimer wake_up;
};
