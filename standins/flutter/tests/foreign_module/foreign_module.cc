// A second module with its own copy of the wrapper that makes a view controller and hands it
// out as an untyped pointer, as the multi-window plug-in does with its secondary windows.
#include <flutter/dart_project.h>
#include <flutter/flutter_view_controller.h>

extern "C" __declspec(dllexport) void* MakeForeignController(const wchar_t* folder) {
  flutter::DartProject project(folder);
  project.set_dart_entrypoint_arguments({"secondary"});
  return new flutter::FlutterViewController(320, 240, project);
}

extern "C" __declspec(dllexport) void DestroyForeignController(void* controller) {
  delete static_cast<flutter::FlutterViewController*>(controller);
}
