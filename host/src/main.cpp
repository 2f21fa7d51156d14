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

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  // A start from a console writes there; a start under a debugger gets a console of its own.
  if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) {
    OpenDebugConsole();
  }

  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  // Declared first so that it is the last thing this function lets go.
  InstanceClaim instance = ClaimSingleInstance();
  if (!instance.first_instance) {
    ::CoUninitialize();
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

  RunMessageLoop(*window);

  ::CoUninitialize();
  window.reset();
  project.reset();
  return 0;
}
