#pragma once
// The base of the host's top-level windows, and the positions and sizes they are made with.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "win32/owners.h"

// Top-left corner in logical pixels (96 DPI units).
// The class of the host's top-level windows and the main window's title: a second instance
// finds the running one's main window by both.
inline constexpr wchar_t kRunnerWindowClass[] = L"FLUTTER_RUNNER_WIN32_WINDOW";
inline constexpr wchar_t kMainWindowTitle[] = L"Vembra Notes";

struct WindowOrigin {
  WindowOrigin(int32_t left, int32_t top) : x(left), y(top) {}
  int32_t x;
  int32_t y;
};

// Outer size of a window, frame included, in logical pixels.
struct WindowSize {
  WindowSize(int32_t outer_width, int32_t outer_height)
      : width(outer_width), height(outer_height) {}
  int32_t width;
  int32_t height;
};

// Base of the host's top-level windows: one window of the class "FLUTTER_RUNNER_WIN32_WINDOW",
// created hidden at a DPI-scaled position, with one content child filling its client area.
class Win32Window {
 public:
  Win32Window();
  virtual ~Win32Window();

  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window (hidden); true when it exists and OnCreate agreed.
  bool CreateNativeWindow(const std::wstring& title, const WindowOrigin& origin,
                          const WindowSize& size);
  void DestroyNativeWindow();

  // Adopts a child window that then always covers the client area.
  void SetContent(HWND content);
  RECT ClientRect();
  HWND NativeHandle();
  void SetQuitOnClose(bool quit_on_close);
  // Runs closed at the end of the handling of every WM_DESTROY of the window, after the quit
  // message (if asked for) is posted; an empty function runs nothing.
  void SetClosedHandler(std::function<void()> closed);

  // Gives any window's title bar the system's light or dark app setting.
  static void UpdateTheme(HWND window);

 protected:
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  virtual bool OnCreate();
  virtual void OnDestroy();

 private:
  static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

  bool quit_when_closed;
  // Empty before WM_NCCREATE and again from WM_DESTROY on. The system destroys the window as
  // well as DestroyNativeWindow does: its WM_DESTROY lets go of the window without destroying
  // it, and DestroyNativeWindow empties the owner before the window goes, so a window is
  // never destroyed twice.
  win32::OwnedWindow native_window;
  HWND content_window;
  std::function<void()> closed_handler;
  // The icons sent with WM_SETICON stay ours; they go after the window that shows them.
  win32::OwnedIcon big_icon;
  win32::OwnedIcon small_icon;
};
