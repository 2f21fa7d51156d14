/*
 * Ties a window's view to the engine that draws it and passes window messages on to them. The
 * constructor creates an engine object, hands its C engine over to a new C controller and wraps
 * the resulting view. From then on, destroying the controller ends the engine too. If creation
 * fails, controller_ is null and the methods fall back to neutral results.
 */
#include "flutter/flutter_view_controller.h"

#include <iostream>

#include "binary_messenger_impl.h"

namespace flutter {

FlutterViewController::FlutterViewController(int width, int height, const DartProject& project)
    : engine_(std::make_shared<FlutterEngine>(project)) {
  // The engine library takes the engine whatever comes of it: after a failure the engine has
  // ended, and engine_ stays as an object that no longer owns one.
  controller_ = FlutterDesktopViewControllerCreate(width, height, engine_->RelinquishEngine());
  if (!controller_) {
    std::cerr << "Failed to create view controller." << std::endl;
    return;
  }
  view_ = std::make_unique<FlutterView>(FlutterDesktopViewControllerGetView(controller_));
}

FlutterViewController::~FlutterViewController() {
  if (controller_) {
    FlutterDesktopViewControllerDestroy(controller_);
    // The C engine ended with the controller, while the engine object and its messenger are
    // released later or may be shared. Forgetting here keeps the messenger from reaching the ended
    // engine.
    if (engine_->messenger_) {
      static_cast<BinaryMessengerImpl*>(engine_->messenger_.get())->ForgetCoreMessenger();
    }
  }
}

FlutterViewId FlutterViewController::view_id() const {
  if (!controller_) {
    std::cerr << "Invalid view controller: it has no view id." << std::endl;
    return -1;
  }
  return FlutterDesktopViewControllerGetViewId(controller_);
}

void FlutterViewController::ForceRedraw() {
  if (controller_) FlutterDesktopViewControllerForceRedraw(controller_);
}

std::optional<LRESULT> FlutterViewController::HandleTopLevelWindowProc(HWND hwnd, UINT message,
                                                                      WPARAM wparam,
                                                                      LPARAM lparam) {
  if (!controller_) return std::nullopt;
  LRESULT result = 0;
  if (FlutterDesktopViewControllerHandleTopLevelWindowProc(controller_, hwnd, message, wparam,
                                                           lparam, &result)) {
    // A handled message may well have the result 0, so an empty optional, not a zero, means
    // unhandled.
    return result;
  }
  return std::nullopt;
}

}  // namespace flutter
