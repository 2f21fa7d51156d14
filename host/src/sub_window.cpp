#include "sub_window.h"

#include <flutter/flutter_engine.h>
#include <flutter/flutter_view_controller.h>
#include <flutter/plugin_registrar.h>
#include <windows.h>

#include "debug_log.h"
#include "program_icon.h"
#include "window_channel.h"

namespace {

// The plug-in name under which the host takes a secondary engine's registrar.
constexpr char kSubWindowRegistrarName[] = "VembraSubWindowChannel";

int g_live_channel_owners = 0;  // only the platform thread makes and ends them

// The host's own objects behind one secondary engine's window channel: a registrar object of
// the host's wrapper, whose messenger keeps the channel's handler. The engine ends it through
// the registrar's destruction handler when the engine itself ends.
class SubWindowChannelOwner : public flutter::PluginRegistrar {
 public:
  explicit SubWindowChannelOwner(FlutterDesktopPluginRegistrarRef registrar)
      : flutter::PluginRegistrar(registrar) {
    ++g_live_channel_owners;
  }
  ~SubWindowChannelOwner() override { --g_live_channel_owners; }
  SubWindowChannelOwner(const SubWindowChannelOwner&) = delete;
  SubWindowChannelOwner& operator=(const SubWindowChannelOwner&) = delete;
};

}  // namespace

void OnSubWindowCreated(void* flutter_view_controller) {
  DebugLog("[C++] OnSubWindowCreated callback invoked");
  // The controller, and the view, engine and messenger it leads to, are the plug-in's objects,
  // laid out and compiled by the plug-in's compiler, which need not be ours. Two compilers
  // agree on plain data layout, but not on virtual tables (the platform's compiler gives a
  // virtual destructor one slot, ours two), nor on std::string, std::function or a shared_ptr's
  // control block. So this crossing makes no virtual call on them, passes them no standard
  // library object and copies no shared_ptr of theirs. It only reads plain data with code
  // compiled here: the inline view() and engine(), GetNativeWindow() (which reads the view's
  // C handle), and this program's own copy of FlutterEngine::GetRegistrarForPlugin, called
  // non-virtually, which reads the engine's C handle and asks the engine library's C interface
  // for a registrar. The channel then lives on the host's own objects, made from that registrar
  // as a plug-in makes its own: the engine ends them through the registrar's destruction
  // handler when it ends, so they live exactly as long as the engine, and the host keeps
  // nothing of the window itself.
  auto* controller = static_cast<flutter::FlutterViewController*>(flutter_view_controller);

  const HWND target_window = ::GetAncestor(controller->view()->GetNativeWindow(), GA_ROOT);

  // One pair for all secondary windows: a window's destruction does not free the icons set
  // on it, and the plug-in tells the host nothing when a window goes.
  const ProgramIconPair& icons = SharedSubWindowIcons();
  if (icons.big_icon) {
    ::SendMessageW(target_window, WM_SETICON, ICON_BIG,
                   reinterpret_cast<LPARAM>(icons.big_icon.get()));
  }
  if (icons.small_icon) {
    ::SendMessageW(target_window, WM_SETICON, ICON_SMALL,
                   reinterpret_cast<LPARAM>(icons.small_icon.get()));
  }

  const FlutterDesktopPluginRegistrarRef registrar =
      controller->engine()->flutter::FlutterEngine::GetRegistrarForPlugin(kSubWindowRegistrarName);
  // An engine that does not run has no registrar, and no message to answer.
  if (!registrar) return;
  auto* owner = flutter::PluginRegistrarManager::GetInstance()->GetRegistrar<SubWindowChannelOwner>(
      registrar);
  // The channel object goes at once; its handler stays with the owner's messenger.
  OpenWindowChannel(owner->messenger(), WindowKind::kSecondary, target_window);
}

int LiveSubWindowChannels() { return g_live_channel_owners; }
