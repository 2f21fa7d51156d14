#pragma once
// The view of a view controller: a child window showing the engine's output.

#include <flutter_windows.h>

#include <cstdint>

namespace flutter {

// A view's id within the process (see FlutterViewController::view_id).
typedef int64_t FlutterViewId;

class FlutterView {
 public:
  explicit FlutterView(FlutterDesktopViewRef view) : view_(view) {}
  FlutterView(const FlutterView&) = delete;
  FlutterView& operator=(const FlutterView&) = delete;
  virtual ~FlutterView() = default;

  // The view's child window, which the embedding window adopts with SetParent.
  HWND GetNativeWindow() { return FlutterDesktopViewGetHWND(view_); }

  // The graphics adapter the view renders with (null where there is none).
  IDXGIAdapter* GetGraphicsAdapter() { return FlutterDesktopViewGetGraphicsAdapter(view_); }

 private:
  FlutterDesktopViewRef view_;
};

}  // namespace flutter
