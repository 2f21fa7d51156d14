/*
 * Creates a top-level window with a Flutter view controller of its own and ties their lifetimes
 * together. Create makes the Win32 window first, then a controller sized to its client area, and
 * puts the Flutter view inside as a child. WndProc finds the object through GWLP_USERDATA, and
 * HandleMessage offers messages to Flutter first while there is a controller. Destruction can
 * start from either side: from the window's own messages or from the object's destructor, which
 * destroys a window still open.
 */
#include "secondary_window.h"

#include <optional>
#include <vector>

#include "flutter/dart_project.h"
#include "module_path.h"
#include "window_list.h"

namespace standin {
namespace {

constexpr wchar_t kWindowClass[] = L"STANDIN_MULTI_WINDOW_SECONDARY";
constexpr int kWidth = 800;
constexpr int kHeight = 600;

HINSTANCE ThisModule() { return ModuleOf(reinterpret_cast<const void*>(&ThisModule)); }

void RegisterWindowClassOnce(WNDPROC proc) {
  // The static initializer runs on the first call only, so a later proc is ignored. A failed
  // registration shows up in Create, where CreateWindowExW then fails.
  static const bool registered = [proc] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = proc;
    window_class.hInstance = ThisModule();
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kWindowClass;
    return RegisterClassW(&window_class) != 0;
  }();
  (void)registered;
}

}  // namespace

std::unique_ptr<SecondaryWindow> SecondaryWindow::Create(int64_t id, const std::wstring& title,
                                                         const std::string& arguments_json) {
  RegisterWindowClassOnce(WndProc);
  std::unique_ptr<SecondaryWindow> window(new SecondaryWindow(id));
  // WM_NCCREATE arrives during this call and takes window.get() from the create parameters, so
  // hwnd_ is set before it returns.
  HWND hwnd = CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              CW_USEDEFAULT, CW_USEDEFAULT, kWidth, kHeight, nullptr, nullptr,
                              ThisModule(), window.get());
  if (!hwnd) return nullptr;

  flutter::DartProject project(L"data");
  project.set_dart_entrypoint_arguments({"multi_window", std::to_string(id), arguments_json});
  RECT client{};
  GetClientRect(hwnd, &client);
  window->controller_ = std::make_unique<flutter::FlutterViewController>(
      client.right - client.left, client.bottom - client.top, project);
  if (!window->controller_->engine() || !window->controller_->view()) {
    window->controller_.reset();
    DestroyWindow(hwnd);  // clears hwnd_ through WM_NCDESTROY
    return nullptr;
  }
  HWND content = window->controller_->view()->GetNativeWindow();
  SetParent(content, hwnd);
  // WM_SIZE messages sent while the window was being created found no controller, so the view gets
  // its first fit here.
  window->FitContent();
  ShowWindow(content, SW_SHOW);
  return window;
}

SecondaryWindow::~SecondaryWindow() {
  if (hwnd_) {
    HWND hwnd = hwnd_;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);  // no message reaches a deleted object
    hwnd_ = nullptr;
    DestroyWindow(hwnd);
  }
  controller_.reset();
}

flutter::FlutterViewController* SecondaryWindow::HandedOverController() {
  if (!ForeignControllerWanted()) return controller_.get();
  // Made once and kept, so repeated calls return the same pointer, good only as long as this
  // object lives.
  if (!foreign_controller_) foreign_controller_ = std::make_unique<ForeignController>(controller_.get());
  return foreign_controller_->get();
}

void SecondaryWindow::FitContent() {
  if (!controller_ || !controller_->view()) return;
  RECT client{};
  GetClientRect(hwnd_, &client);
  MoveWindow(controller_->view()->GetNativeWindow(), client.left, client.top,
             client.right - client.left, client.bottom - client.top, TRUE);
}

LRESULT CALLBACK SecondaryWindow::WndProc(HWND hwnd, UINT message, WPARAM wparam,
                                          LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* window = static_cast<SecondaryWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    window->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<SecondaryWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Some messages, such as WM_GETMINMAXINFO, come before WM_NCCREATE, and others after the pointer
  // was cleared; they get default handling.
  if (!window) return DefWindowProcW(hwnd, message, wparam, lparam);
  return window->HandleMessage(message, wparam, lparam);
}

LRESULT SecondaryWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (controller_) {
    if (std::optional<LRESULT> handled =
            controller_->HandleTopLevelWindowProc(hwnd_, message, wparam, lparam))
      return *handled;
  }
  // Copied because WM_NCDESTROY clears hwnd_ and may delete this object, yet DefWindowProcW still
  // needs the handle.
  HWND hwnd = hwnd_;
  switch (message) {
    case WM_SIZE:
      FitContent();
      return 0;
    case WM_DESTROY:
      // The window's engine ends with its window.
      controller_.reset();
      break;
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      ForgetSecondaryWindow(this);  // deletes this
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace standin
