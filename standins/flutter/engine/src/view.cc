// The view: a child window that paints the title and the application's status text, and the
// view controller that owns it and its engine.
#include "view.h"

#include <string>

#include "engine.h"
#include "engine_registry.h"
#include "module_path.h"
#include "standin_switches.h"
#include "switches.h"
#include "win32/utf_conversion.h"

namespace standin {
namespace {

// Creates, paints and tears down the child window of an engine's view, and offers the host's
// top-level messages to plug-in delegates and then to claimed messages. Creation makes the window
// under a hidden parking parent, runs the engine if needed, and only then publishes the view and
// its window handle to the engine. ViewProc finds its view through the window's user data and
// paints from state shared with the engine. Teardown stops the application, unlinks those
// pointers, destroys the window and ends the engine last.
constexpr wchar_t kViewClass[] = L"StandinFlutterView";
constexpr wchar_t kParkingClass[] = L"StandinFlutterViewParking";
constexpr wchar_t kTitle[] = L"Vembra Notes \u2014 stand-in application";

HINSTANCE ThisModule() { return ModuleOf(reinterpret_cast<const void*>(&ThisModule)); }

// A positive height asks for the cell height, so 36 includes the font's internal leading.
win32::OwnedGdiObject MakeFont(int height, int weight) {
  return win32::OwnedGdiObject(CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE,
                                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Arial"));
}

void Paint(HWND window, FlutterDesktopView* view) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  win32::OwnedGdiObject background(CreateSolidBrush(RGB(0xF4, 0xF1, 0xEA)));
  FillRect(dc, &client, static_cast<HBRUSH>(background.get()));
  RECT band = client;
  band.bottom = band.top + 8;
  win32::OwnedGdiObject accent(CreateSolidBrush(RGB(0x3B, 0x6E, 0x8F)));
  FillRect(dc, &band, static_cast<HBRUSH>(accent.get()));

  std::wstring status = L"starting\u2026";
  std::wstring footer;
  if (view && view->engine) {
    std::shared_ptr<EngineShared> shared = view->engine->shared;
    {
      // The text can be set from any thread, so the lock covers both the check and the conversion;
      // it is released before any text is drawn.
      std::lock_guard<SlimMutex> hold(shared->text_lock);
      if (!shared->status_text.empty()) status = win32::Utf8ToUtf16Lossy(shared->status_text);
    }
    const StandinEngineCounters counters = shared->Counters();
    footer = L"engine " + std::to_wstring(shared->id) + (shared->is_main ? L" (main)" : L" (secondary)") +
             L" \u00b7 redraws " + std::to_wstring(counters.redraws) + L" \u00b7 font reloads " +
             std::to_wstring(counters.font_reloads);
  }

  SetBkMode(dc, TRANSPARENT);
  RECT text_area = client;
  // In a client 800 wide this leaves x from 32 to 768; the title then starts at y 40 and the
  // status text at 104.
  InflateRect(&text_area, -32, 0);
  text_area.top += 40;
  win32::OwnedGdiObject title_font = MakeFont(36, FW_BOLD);
  HGDIOBJ old_font = SelectObject(dc, title_font.get());
  SetTextColor(dc, RGB(0x22, 0x2B, 0x33));
  DrawTextW(dc, kTitle, -1, &text_area, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_END_ELLIPSIS);
  text_area.top += 64;
  win32::OwnedGdiObject status_font = MakeFont(24, FW_NORMAL);
  SelectObject(dc, status_font.get());
  SetTextColor(dc, RGB(0x3B, 0x6E, 0x8F));
  DrawTextW(dc, status.c_str(), -1, &text_area, DT_LEFT | DT_TOP | DT_WORDBREAK);
  RECT footer_area = client;
  InflateRect(&footer_area, -32, -16);
  win32::OwnedGdiObject footer_font = MakeFont(16, FW_NORMAL);
  SelectObject(dc, footer_font.get());
  SetTextColor(dc, RGB(0x6B, 0x72, 0x78));
  DrawTextW(dc, footer.c_str(), -1, &footer_area, DT_LEFT | DT_BOTTOM | DT_SINGLELINE);
  // Puts the DC's own font back while the three fonts still live: they are deleted when the
  // function returns, and a font must not be deleted while selected.
  SelectObject(dc, old_font);
  EndPaint(window, &paint);
}

LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null before WM_NCCREATE stores the pointer and after WM_NCDESTROY clears it, so the uses below
  // check it.
  auto* view = reinterpret_cast<FlutterDesktopView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      // DefWindowProcW must still see this message: its TRUE lets the creation go on.
      break;
    }
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills everything
    case WM_PAINT:
      Paint(window, view);
      return 0;
    case WM_SIZE:
      if (view && view->engine) ScheduleFrame(view->engine);
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_NCDESTROY:
      // Destroyed with its parent before the controller ended: forget the handle.
      if (view) {
        view->hwnd = nullptr;
        // The controller's own teardown sets engine to null first, so this is reached only when
        // the window goes by another route.
        if (view->engine) view->engine->shared->view = nullptr;
      }
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Hidden top-level window that new views are children of until their host adopts them.
HWND ParkingWindow() {
  static HWND parking = nullptr;
  // One window serves all views, and is made anew if it was destroyed. RegisterClassW then fails
  // because the class exists, which does no harm, so its result is not checked.
  if (parking && IsWindow(parking)) return parking;
  WNDCLASSW parking_class = {};
  parking_class.lpfnWndProc = DefWindowProcW;
  parking_class.hInstance = ThisModule();
  parking_class.lpszClassName = kParkingClass;
  RegisterClassW(&parking_class);
  // Without WS_VISIBLE this window stays hidden, and so do its children although they carry that
  // style; they show once moved under a visible parent.
  parking = CreateWindowExW(WS_EX_TOOLWINDOW, kParkingClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                            nullptr, ThisModule(), nullptr);
  return parking;
}

}  // namespace

HWND CreateViewWindow(FlutterDesktopView* view, int width, int height) {
  // Unguarded, like the parking window, so views must be created on one thread. A failed
  // registration leaves it false and the next call tries again.
  static bool registered = false;
  if (!registered) {
    WNDCLASSW view_class = {};
    view_class.style = CS_HREDRAW | CS_VREDRAW;
    view_class.lpfnWndProc = ViewProc;
    view_class.hInstance = ThisModule();
    view_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    view_class.lpszClassName = kViewClass;
    registered = RegisterClassW(&view_class) != 0;
  }
  HWND parent = ParkingWindow();
  if (!parent) return nullptr;
  // The view travels as the creation parameter that WM_NCCREATE stores. Sizes of zero or less
  // become 1, so -5 by 300 makes a window of 1 by 300.
  return CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                         width > 0 ? width : 1, height > 0 ? height : 1, parent, nullptr,
                         ThisModule(), view);
}

void InvalidateView(HWND view) {
  if (view) InvalidateRect(view, nullptr, FALSE);
}

namespace {

// The main engine's view is 0; every other view gets an id of its own, never reused.
FlutterDesktopViewId NextViewId(FlutterDesktopEngine* engine) {
  static FlutterDesktopViewId last = 0;
  return engine->shared->is_main ? 0 : ++last;
}

bool IsRegistered(FlutterDesktopEngine* engine, const WindowProcDelegate& delegate) {
  for (const WindowProcDelegate& entry : engine->window_proc_delegates) {
    // The callback alone identifies a delegate; user_data is not compared.
    if (entry.callback == delegate.callback) return true;
  }
  return false;
}

}  // namespace

}  // namespace standin

using namespace standin;

extern "C" {

// Takes over the engine once CheckEngine has accepted it: success returns a controller that the
// caller must end with FlutterDesktopViewControllerDestroy, while a later failure goes through
// give_up, which ends the engine and returns null.
FlutterDesktopViewControllerRef FlutterDesktopViewControllerCreate(int width, int height,
                                                                   FlutterDesktopEngineRef engine) {
  if (!CheckEngine(engine, __func__)) return nullptr;
  // The engine is ours from here on: when no controller comes of it, it ends here.
  auto give_up = [engine](HWND view_window) -> FlutterDesktopViewControllerRef {
    if (view_window) DestroyWindow(view_window);
    DestroyEngine(engine);
    return nullptr;
  };
  if (SwitchOn(STANDIN_FAIL_VIEW_CONTROLLER_VAR)) return give_up(nullptr);
  auto controller = std::make_unique<FlutterDesktopViewController>();
  controller->view = std::make_unique<FlutterDesktopView>();
  // Set before the window exists, because ViewProc can already get messages such as WM_SIZE during
  // CreateWindowExW.
  controller->view->engine = engine;
  controller->view->hwnd = CreateViewWindow(controller->view.get(), width, height);
  if (!controller->view->hwnd) return give_up(nullptr);
  if (!engine->shared->running && !RunEngine(engine, nullptr)) {
    // DestroyWindow runs WM_NCDESTROY before it returns; with engine null that only clears the
    // view's handle and leaves the engine alone.
    controller->view->engine = nullptr;
    return give_up(controller->view->hwnd);
  }
  controller->claims = ReadClaimedMessages();
  controller->engine = engine;
  controller->view->id = NextViewId(engine);
  // Published only after the last give_up, so a failed creation leaves the engine no pointer to a
  // view about to be freed.
  engine->view = controller->view.get();
  engine->shared->view = controller->view->hwnd;
  ScheduleFrame(engine);  // the first frame
  return controller.release();
}

void FlutterDesktopViewControllerDestroy(FlutterDesktopViewControllerRef controller) {
  if (!controller) return;
  std::unique_ptr<FlutterDesktopViewController> owned(controller);
  FlutterDesktopEngine* engine = owned->engine;
  StopApplication(engine);
  engine->view = nullptr;
  engine->shared->view = nullptr;
  // Null when the window already went with its parent, since WM_NCDESTROY cleared it.
  if (owned->view->hwnd) {
    HWND window = owned->view->hwnd;
    owned->view->engine = nullptr;
    DestroyWindow(window);
  }
  // Last, since the steps above still write through engine; owned then frees the controller and
  // its view on return.
  DestroyEngine(engine);
}

FlutterDesktopViewId FlutterDesktopViewControllerGetViewId(FlutterDesktopViewControllerRef controller) {
  return controller ? controller->view->id : -1;
}

FlutterDesktopEngineRef FlutterDesktopViewControllerGetEngine(FlutterDesktopViewControllerRef controller) {
  return controller ? controller->engine : nullptr;
}

FlutterDesktopViewRef FlutterDesktopViewControllerGetView(FlutterDesktopViewControllerRef controller) {
  return controller ? controller->view.get() : nullptr;
}

void FlutterDesktopViewControllerForceRedraw(FlutterDesktopViewControllerRef controller) {
  if (!controller) return;
  controller->engine->shared->Count(&StandinEngineCounters::redraws);
  ScheduleFrame(controller->engine);
}

// Returns true when a delegate or a claim handled the message, and only then writes result, which
// may be null.
bool FlutterDesktopViewControllerHandleTopLevelWindowProc(FlutterDesktopViewControllerRef controller,
                                                          HWND hwnd, UINT message, WPARAM wparam,
                                                          LPARAM lparam, LRESULT* result) {
  if (!controller) return false;
  FlutterDesktopEngine* engine = controller->engine;
  engine->shared->Count(&StandinEngineCounters::top_level_offered);
  // The plug-ins' delegates first, in registration order; a copy, as a delegate may
  // unregister itself or another, which then is not called.
  const std::vector<WindowProcDelegate> delegates = engine->window_proc_delegates;
  for (const WindowProcDelegate& delegate : delegates) {
    if (!IsRegistered(engine, delegate)) continue;
    // Fresh for each delegate, so a value left by one that declined is not passed on.
    LRESULT delegate_result = 0;
    if (delegate.callback(hwnd, message, wparam, lparam, delegate.user_data, &delegate_result)) {
      engine->shared->Count(&StandinEngineCounters::top_level_delegated);
      if (result) *result = delegate_result;
      return true;
    }
  }
  // Reached only when no delegate handled the message. The first matching pair wins, so 16:5
  // followed by 16:7 answers 5.
  for (const ClaimedMessage& claim : controller->claims) {
    if (claim.message != message) continue;
    controller->engine->shared->Count(&StandinEngineCounters::top_level_claimed);
    if (result) *result = claim.result;
    return true;
  }
  return false;
}

HWND FlutterDesktopViewGetHWND(FlutterDesktopViewRef view) { return view ? view->hwnd : nullptr; }

IDXGIAdapter* FlutterDesktopViewGetGraphicsAdapter(FlutterDesktopViewRef view) {
  (void)view;
  return nullptr;
}

}  // extern "C"
