#include <flutter/dart_project.h>
#include <objbase.h>
#include <windows.h>

#include <memory>

#include "console.h"
#include "dart_arguments.h"
#include "debug_log.h"
#include "flutter_window.h"
#include "message_loop.h"
#include "plugin_imports.h"
#include "single_instance.h"
#include "sub_window.h"
#include "win32/com_scope.h"

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  // A start from a console writes there; a start under a debugger gets a console of its own.
  if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) {
    OpenDebugConsole();
  }

  // COM ends on every way out of this function; the normal end ends it early, before the main
  // window goes.
  win32::ComScope com(COINIT_APARTMENTTHREADED);

  // Held until this function returns; a second instance has brought the first one forward.
  InstanceClaim instance = ClaimSingleInstance();
  if (!instance.first_instance) {
    return 0;
  }

  // Before any engine exists, so that no secondary window can be missed.
  DesktopMultiWindowSetWindowCreatedCallback(OnSubWindowCreated);
  DebugLog("[C++] SubWindow creation callback registered");

  auto project = std::make_unique<flutter::DartProject>(L"data");
  project->set_dart_entrypoint_arguments(CollectDartArguments());

  auto window = std::make_unique<FlutterWindow>(*project);
  if (!window->CreateNativeWindow(kMainWindowTitle, WindowOrigin(10, 10), WindowSize(1280, 720))) {
    window.reset();
    project.reset();
    return 1;
  }
  window->SetQuitOnClose(true);

  // Runs until the main window has gone. The loop is ended from the window's destruction too,
  // since a nested loop that runs at that moment may take the quit message for itself.
  MessageLoop loop([&window] { return window->NativeHandle() != nullptr; });
  window->SetClosedHandler([&loop] { loop.End(); });
  loop.Run();

  com.Uninitialize();
  window.reset();
  project.reset();
  return 0;
}
