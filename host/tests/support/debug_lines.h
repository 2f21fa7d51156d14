/*
 * Catches debug strings inside the process: a vectored handler placed first copies each one into a
 * list, and Take() hands the list over and empties it. The static handler finds its object through
 * one shared pointer, so only one DebugLines can collect at a time.
 */
#pragma once
// Collects what the process writes with OutputDebugStringA, by watching the exception that
// carries each string before anything else handles it.

#include <windows.h>

#include <mutex>
#include <utility>
#include <string>
#include <vector>

class DebugLines {
 public:
  DebugLines() : handler(::AddVectoredExceptionHandler(1, &DebugLines::Observe)) {
    Active() = this;
  }
  ~DebugLines() {
    Active() = nullptr;
    ::RemoveVectoredExceptionHandler(handler);
  }
  DebugLines(const DebugLines&) = delete;
  DebugLines& operator=(const DebugLines&) = delete;

  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(guard);
    return std::exchange(lines, {});
  }

 private:
  static DebugLines*& Active() {
    static DebugLines* active = nullptr;
    return active;
  }

  static LONG CALLBACK Observe(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    DebugLines* self = Active();
    if (self != nullptr && record->ExceptionCode == DBG_PRINTEXCEPTION_C &&
        record->NumberParameters >= 2) {
      const auto length = static_cast<size_t>(record->ExceptionInformation[0]);
      const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
      std::string line(text, length > 0 ? length - 1 : 0);  // the length counts the terminator
      // The handler runs on whichever thread wrote the string, so the list is shared with the
      // thread that calls Take().
      std::lock_guard<std::mutex> lock(self->guard);
      self->lines.push_back(std::move(line));
    }
    // The exception is passed on, so a debugger or the system's own handler still deals with it.
    return EXCEPTION_CONTINUE_SEARCH;
  }

  void* handler;
  std::mutex guard;
  std::vector<std::string> lines;
};
