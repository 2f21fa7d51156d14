#pragma once
// A secondary window's view controller as a plug-in built by another compiler hands it over:
// the same data, but no virtual table or shared_ptr control block that a host may use.

#include <cstdint>
#include <memory>
#include <vector>

#include "flutter/flutter_view_controller.h"

namespace standin {

// Every virtual call into the copy, and every release of a shared_ptr copied from it, ends the
// process with this code (after one line on stderr naming the object).
inline constexpr unsigned kForeignTrapExitCode = 86;

// Switched on by STANDIN_MULTI_WINDOW_FOREIGN_ABI=1, read by this plug-in only.
bool ForeignControllerWanted();

// Copies of a controller, its view, its engine and the engine's messenger, linked to each other
// as the originals are and holding the same C handles, so that reads of plain data (the inline
// view() and engine(), FlutterView::GetNativeWindow(), a non-virtual member compiled into the
// reader) give what the originals give. The other compiler's virtual tables differ from ours
// (a virtual destructor takes one slot there, two here), and its shared_ptr control block too:
// here every slot of each object's table is a trap, and so is the engine's control block.
// The copies are never destroyed as objects: they are bytes that only look like them.
class ForeignController {
 public:
  explicit ForeignController(flutter::FlutterViewController* original);
  ForeignController(const ForeignController&) = delete;
  ForeignController& operator=(const ForeignController&) = delete;

  flutter::FlutterViewController* get() {
    return reinterpret_cast<flutter::FlutterViewController*>(controller_.data());
  }

 private:
  using Words = std::vector<uintptr_t>;

  Words controller_;
  Words view_;
  Words engine_;
  Words engine_control_block_;
  Words messenger_;
};

}  // namespace standin
