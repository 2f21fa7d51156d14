/*
 * Runs one native top-level window per Win32Window object and turns its messages into calls on
 * that object. CreateNativeWindow passes the object through CreateWindowExW to WndProc, which
 * stores it in the window's user data at WM_NCCREATE; later messages find it there and reach the
 * virtual HandleMessage. Teardown can start from the object or from a WM_DESTROY sent by the
 * system, and both ways meet in DestroyNativeWindow. The window class is shared state: the first
 * creation registers it, and it is unregistered once no object is left.
 */
#include "win32_window.h"

#include <dwmapi.h>
#include <flutter_windows.h>

#include <utility>

#include "program_icon.h"

namespace {

constexpr DWORD kImmersiveDarkModeAttribute = 20;
constexpr const wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

// Count of Win32Window objects in existence; the last one unregisters the class.
int32_t live_window_count = 0;

// Registration state of the window class, shared by every window of the process.
class RunnerWindowClass {
 public:
  static RunnerWindowClass& Get() {
    static RunnerWindowClass instance;
    return instance;
  }

  // The procedure counts only in the call that registers the class; until Unregister, later calls
  // just get the name.
  const wchar_t* RegisteredName(WNDPROC window_procedure) {
    if (!registered) {
      WNDCLASSW window_class{};
      window_class.style = CS_HREDRAW | CS_VREDRAW;
      window_class.lpfnWndProc = window_procedure;
      window_class.cbClsExtra = 0;
      window_class.cbWndExtra = 0;
      window_class.hInstance = ::GetModuleHandleW(nullptr);
      window_class.hIcon =
          ::LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(kProgramIconResource));
      window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
      // With no brush, default processing erases nothing; the content child covers the client
      // area.
      window_class.hbrBackground = nullptr;
      window_class.lpszMenuName = nullptr;
      window_class.lpszClassName = kRunnerWindowClass;
      // A failure shows up as a failed CreateWindowExW.
      ::RegisterClassW(&window_class);
      // Set after a failed registration too, so there is no retry before Unregister.
      registered = true;
    }
    return kRunnerWindowClass;
  }

  void Unregister() {
    ::UnregisterClassW(kRunnerWindowClass, nullptr);
    registered = false;
  }

 private:
  bool registered = false;
};

// Non-client DPI scaling exists only on newer systems, so it is looked up at run time.
void EnableNonClientDpiScalingIfAvailable(HWND window) {
  win32::OwnedLibrary user32(::LoadLibraryA("User32.dll"));
  if (!user32) {
    return;
  }
  using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);
  auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(
      reinterpret_cast<void*>(::GetProcAddress(user32.get(), "EnableNonClientDpiScaling")));
  if (enable != nullptr) {
    enable(window);
  }
}

// Turns logical into physical pixels and drops the fraction: at 120 DPI the factor is 1.25, so 10
// becomes 12.5 and then 12.
int32_t ScaleLogical(int32_t value, double scale_factor) {
  return static_cast<int32_t>(value * scale_factor);
}

}  // namespace

Win32Window::Win32Window() : quit_when_closed(false), content_window(nullptr) {
  ++live_window_count;
}

Win32Window::~Win32Window() {
  // Counted down first, so that for the last object DestroyNativeWindow sees zero and unregisters
  // the class. A derived OnDestroy is out of reach by now; a class that needs it must call
  // DestroyNativeWindow in its own destructor.
  --live_window_count;
  DestroyNativeWindow();
}

bool Win32Window::CreateNativeWindow(const std::wstring& title, const WindowOrigin& origin,
                                     const WindowSize& size) {
  // Lets one object create a window again: one it still holds goes first. OnDestroy therefore also
  // runs before the first creation.
  DestroyNativeWindow();

  const wchar_t* class_name = RunnerWindowClass::Get().RegisteredName(WndProc);

  const POINT target_point{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
  HMONITOR monitor = ::MonitorFromPoint(target_point, MONITOR_DEFAULTTONEAREST);
  const double scale_factor = FlutterDesktopGetDpiForMonitor(monitor) / 96.0;

  HWND window = ::CreateWindowExW(
      0, class_name, title.c_str(), WS_OVERLAPPEDWINDOW, ScaleLogical(origin.x, scale_factor),
      ScaleLogical(origin.y, scale_factor), ScaleLogical(size.width, scale_factor),
      ScaleLogical(size.height, scale_factor), nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
  if (window == nullptr) {
    return false;
  }

  big_icon = LoadProgramIcon(SM_CXICON, SM_CYICON);
  small_icon = LoadProgramIcon(SM_CXSMICON, SM_CYSMICON);
  ::SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon.get()));
  ::SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon.get()));

  UpdateTheme(window);

  // On false the window still exists and stays owned until DestroyNativeWindow or the destructor.
  return OnCreate();
}

// Destroying a live window re-enters this method through its WM_DESTROY, so OnDestroy runs twice
// and overrides must tolerate that.
void Win32Window::DestroyNativeWindow() {
  OnDestroy();
  // Emptied before DestroyWindow runs: the WM_DESTROY that it sends finds nothing to destroy.
  native_window.reset();
  // No window shows the icons any more.
  big_icon.reset();
  small_icon.reset();
  // A class cannot be unregistered while a window of it exists, so this follows the window's end.
  if (live_window_count == 0) {
    RunnerWindowClass::Get().Unregister();
  }
}

void Win32Window::SetContent(HWND content) {
  content_window = content;
  ::SetParent(content, native_window.get());
  // A child's position is relative to its parent, so the reparenting comes before the move.
  const RECT frame = ClientRect();
  ::MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
               TRUE);
  ::SetFocus(content);
}

RECT Win32Window::ClientRect() {
  RECT frame{};
  ::GetClientRect(native_window.get(), &frame);
  return frame;
}

HWND Win32Window::NativeHandle() { return native_window.get(); }

void Win32Window::SetQuitOnClose(bool quit_on_close) { quit_when_closed = quit_on_close; }

void Win32Window::SetClosedHandler(std::function<void()> closed) {
  closed_handler = std::move(closed);
}

void Win32Window::UpdateTheme(HWND window) {
  DWORD light_mode = 0;
  DWORD light_mode_size = sizeof(light_mode);
  const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue,
                                        RRF_RT_REG_DWORD, nullptr, &light_mode, &light_mode_size);
  if (status != ERROR_SUCCESS) {
    return;  // no readable setting: the title bar keeps its look
  }
  // A stored 0 gives a dark title bar, 1 a light one.
  const BOOL enable_dark_mode = light_mode == 0 ? TRUE : FALSE;
  ::DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &enable_dark_mode,
                          sizeof(enable_dark_mode));
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam,
                                   LPARAM lparam) noexcept {
  switch (message) {
    case WM_DESTROY:
      // The system is destroying the window already.
      static_cast<void>(native_window.release());
      DestroyNativeWindow();
      // Posting only queues the quit, so the closed handler below still runs before the message
      // loop ends.
      if (quit_when_closed) {
        ::PostQuitMessage(0);
      }
      if (closed_handler) {
        // A copy: the handler may replace itself.
        const std::function<void()> closed = closed_handler;
        closed();
      }
      return 0;

    case WM_SIZE: {
      const RECT frame = ClientRect();
      if (content_window != nullptr) {
        ::MoveWindow(content_window, frame.left, frame.top, frame.right - frame.left,
                     frame.bottom - frame.top, TRUE);
      }
      return 0;
    }

    // Keys go to the focused window, so activation hands the focus from the frame to the content.
    case WM_ACTIVATE:
      if (content_window != nullptr) {
        ::SetFocus(content_window);
      }
      return 0;

    // Here lparam points to the rectangle the system proposes for the new DPI; the WM_SIZE that a
    // changed size brings refits the content.
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }

    case WM_DWMCOLORIZATIONCOLORCHANGED: UpdateTheme(window); return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

bool Win32Window::OnCreate() { return true; }

void Win32Window::OnDestroy() {}

LRESULT CALLBACK Win32Window::WndProc(HWND window, UINT message, WPARAM wparam,
                                      LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    const auto* create_struct = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(create_struct->lpCreateParams));
    EnableNonClientDpiScalingIfAvailable(window);
    // Owned before CreateWindowExW returns, because messages sent during creation, WM_SIZE among
    // them, already use the handle.
    static_cast<Win32Window*>(create_struct->lpCreateParams)->native_window.reset(window);
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  // Null for messages that precede WM_NCCREATE, such as WM_GETMINMAXINFO; those get default
  // handling.
  if (auto* that = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
    return that->HandleMessage(window, message, wparam, lparam);
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}
