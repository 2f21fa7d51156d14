#pragma once
// COM on the calling thread as a scope.

#include <objbase.h>
#include <windows.h>

namespace win32 {

// COM on the calling thread from construction until Uninitialize() or the end of the scope,
// whichever comes first. CoUninitialize follows only an initialisation that succeeded (S_OK,
// or S_FALSE on a thread that had COM already): one that failed, on a thread already in
// another apartment, has nothing of its own to end.
class ComScope {
 public:
  explicit ComScope(DWORD apartment) : result_(::CoInitializeEx(nullptr, apartment)) {}
  ~ComScope() { Uninitialize(); }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

  // What CoInitializeEx answered.
  HRESULT result() const { return result_; }

  // Ends COM on the thread now, where an order of shutdown steps asks for it.
  void Uninitialize() {
    if (initialized_) {
      initialized_ = false;
      ::CoUninitialize();
    }
  }

 private:
  HRESULT result_;
  bool initialized_ = SUCCEEDED(result_);
};

}  // namespace win32
