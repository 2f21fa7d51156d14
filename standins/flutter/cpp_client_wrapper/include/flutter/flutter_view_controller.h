#pragma once
// A view controller: makes an engine for a project, runs it, and shows it in a child window.

#include <flutter_windows.h>

#include <memory>
#include <optional>

#include "dart_project.h"
#include "flutter_engine.h"
#include "flutter_view.h"

namespace flutter {

// Laid out as the platform's: a controller made by a plug-in built on one wrapper reaches a
// host built on the other (the multi-window plug-in's windows).
class FlutterViewController {
 public:
  // width and height in physical pixels. When the engine library cannot make the controller,
  // "Failed to create view controller." goes to std::cerr and view() is null; engine() is
  // then still an object, but the engine it stood for has ended: do not use it. Not explicit,
  // as on the platform.
  FlutterViewController(int width, int height, const DartProject& project);
  virtual ~FlutterViewController();
  FlutterViewController(const FlutterViewController&) = delete;
  FlutterViewController& operator=(const FlutterViewController&) = delete;

  // The view's id: 0 for the main view; each view has its own.
  FlutterViewId view_id() const;

  FlutterEngine* engine() const { return engine_.get(); }
  FlutterView* view() const { return view_.get(); }

  // Asks the engine for a new frame.
  void ForceRedraw();

  // Offers a top-level window's message to the engine first: a value when the engine
  // handled it (return that from the window procedure), nothing when it did not.
  std::optional<LRESULT> HandleTopLevelWindowProc(HWND hwnd, UINT message, WPARAM wparam,
                                                  LPARAM lparam);

 private:
  FlutterDesktopViewControllerRef controller_ = nullptr;
  std::shared_ptr<FlutterEngine> engine_;
  std::unique_ptr<FlutterView> view_;
};

}  // namespace flutter
