// standin_smoke_host: the smallest host of the stand-in platform, for the stand-ins' own
// smoke test. A hidden top-level window with a view controller filling it, the thirteen
// plug-ins registered, and "vembra/window_native" answering "ping" on the main engine and on
// every secondary window's engine. Entrypoint arguments: the command line's arguments.

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "flutter/dart_project.h"
#include "flutter/flutter_view_controller.h"
#include "flutter/method_channel.h"
#include "flutter/standard_method_codec.h"
#include "vembra_plugins.h"
#include "win32/com_scope.h"
#include "win32/owners.h"
#include "win32/utf_conversion.h"

// Each list entry expands to one import declaration; name and library go unused here.
#define DECLARE_PLUGIN(name, function, library) \
  extern "C" __declspec(dllimport) void function(FlutterDesktopPluginRegistrarRef);
VEMBRA_PLUGINS(DECLARE_PLUGIN)
extern "C" __declspec(dllimport) void DesktopMultiWindowSetWindowCreatedCallback(void (*)(void*));

namespace {

constexpr wchar_t kWindowClass[] = L"STANDIN_SMOKE_HOST_WINDOW";
// Global because WndProc has no other route to it. It is null while CreateWindowExW sends its
// first messages and again during reset(), so WndProc and FitContent test it.
std::unique_ptr<flutter::FlutterViewController> g_controller;

void RegisterPlugins(flutter::PluginRegistry* registry) {
#define REGISTER_PLUGIN(name, function, library) function(registry->GetRegistrarForPlugin(name));
  VEMBRA_PLUGINS(REGISTER_PLUGIN)
}

// Answers "ping" with `answer`; the handler stays with the messenger after the channel goes.
void AnswerPing(flutter::BinaryMessenger* messenger, std::string answer) {
  flutter::MethodChannel<flutter::EncodableValue> channel(
      messenger, "vembra/window_native", &flutter::StandardMethodCodec::GetInstance());
  // The lambda owns a copy of the text because it outlives this function's parameter.
  channel.SetMethodCallHandler([answer](const auto& call, auto result) {
    if (call.method_name() == "ping")
      result->Success(flutter::EncodableValue(answer));
    else
      result->NotImplemented();
  });
}

// The text differs from the main window's, so a caller can tell which kind of engine answered.
void OnSecondaryWindow(void* controller) {
  auto* secondary = static_cast<flutter::FlutterViewController*>(controller);
  AnswerPing(secondary->engine()->messenger(), "pong from a secondary window");
}

void FitContent(HWND hwnd) {
  if (!g_controller || !g_controller->view()) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  MoveWindow(g_controller->view()->GetNativeWindow(), 0, 0, client.right, client.bottom, TRUE);
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Flutter and the plug-ins see each message first; one they answer ends here, and a WM_SIZE
  // answered that way never reaches FitContent.
  if (g_controller) {
    if (auto handled = g_controller->HandleTopLevelWindowProc(hwnd, message, wparam, lparam))
      return *handled;
  }
  switch (message) {
    case WM_SIZE:
      FitContent(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

std::vector<std::string> EntrypointArguments() {
  int argc = 0;
  win32::OwnedLocalMemory<LPWSTR> argv(CommandLineToArgvW(GetCommandLineW(), &argc));
  std::vector<std::string> arguments;
  // argv[0] is the program, so copying starts at 1; if the split failed, argv is null and the list
  // stays empty.
  for (int i = 1; argv && i < argc; ++i) {
    arguments.push_back(win32::Utf16ToUtf8Lossy(argv.get()[i]));
  }
  return arguments;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  const win32::ComScope com(COINIT_APARTMENTTHREADED);
  // Set before the main engine exists, so no secondary window can be created ahead of the
  // callback.
  DesktopMultiWindowSetWindowCreatedCallback(OnSecondaryWindow);

  WNDCLASSW window_class{};
  window_class.lpfnWndProc = WndProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = kWindowClass;
  RegisterClassW(&window_class);
  // Created hidden: the application shows it through the window-manager plug-in.
  HWND hwnd = CreateWindowExW(0, kWindowClass, L"Stand-in smoke host", WS_OVERLAPPEDWINDOW, 40, 40,
                              960, 640, nullptr, nullptr, instance, nullptr);
  if (!hwnd) return 1;

  flutter::DartProject project(L"data");
  // The controller creates its engine from the project, so the arguments must be in it beforehand.
  project.set_dart_entrypoint_arguments(EntrypointArguments());
  RECT client{};
  // The view takes the client size, which is smaller than 960 by 640 because those include the
  // frame.
  GetClientRect(hwnd, &client);
  g_controller = std::make_unique<flutter::FlutterViewController>(client.right, client.bottom, project);
  if (!g_controller->engine() || !g_controller->view()) return 1;
  RegisterPlugins(g_controller->engine());
  // Parent first: MoveWindow in FitContent places a child relative to its parent's client area.
  SetParent(g_controller->view()->GetNativeWindow(), hwnd);
  FitContent(hwnd);
  AnswerPing(g_controller->engine()->messenger(), "pong from the main window");

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // Released here rather than at static destruction, so the engine goes while com is still in
  // scope.
  g_controller.reset();
  return 0;
}
