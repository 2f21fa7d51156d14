/*
 * Describes this process's top-level windows as JSON. The window handles are collected first, and
 * each is then queried for its class, title, state, rectangles, styles and icons. The engine
 * number comes from the caller's lookup, and the content rectangle from the first direct child
 * found.
 */
#include "window_report.h"

#include <string>
#include <vector>

#include "win32/utf_conversion.h"

namespace standin {
namespace {

nlohmann::json RectJson(const RECT& r) {
  // Right and bottom are exclusive, so left 10 and right 110 give a width of 100.
  return {{"left", r.left}, {"top", r.top}, {"right", r.right}, {"bottom", r.bottom},
          {"width", r.right - r.left}, {"height", r.bottom - r.top}};
}

BOOL CALLBACK CollectOwnWindow(HWND hwnd, LPARAM out) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  // The enumeration covers other processes' windows as well, so they are filtered out by process
  // id.
  if (pid == GetCurrentProcessId()) reinterpret_cast<std::vector<HWND>*>(out)->push_back(hwnd);
  return TRUE;
}

struct ChildSearch {
  HWND parent;
  HWND found = nullptr;
};

// EnumChildWindows walks all descendants; the content is a direct child.
BOOL CALLBACK FirstDirectChild(HWND hwnd, LPARAM out) {
  auto* search = reinterpret_cast<ChildSearch*>(out);
  // A grandchild's parent is not the searched window, so it is passed over; the first match stops
  // the walk.
  if (GetAncestor(hwnd, GA_PARENT) == search->parent) search->found = hwnd;
  return search->found ? FALSE : TRUE;
}

// Icons are asked for without the class fallback: this reports what was set on the window.
bool HasIcon(HWND hwnd, WPARAM kind) {
  DWORD_PTR icon = 0;
  // The window may belong to another thread that is not answering. The wait is limited to 1000 ms,
  // and on failure the icon stays 0 and is reported as absent.
  SendMessageTimeoutW(hwnd, WM_GETICON, kind, 0, SMTO_ABORTIFHUNG, 1000, &icon);
  return icon != 0;
}

nlohmann::json DescribeWindow(HWND hwnd, const EngineOfWindow& engine_of) {
  wchar_t class_name[256] = {};
  GetClassNameW(hwnd, class_name, 256);
  // One extra place holds the terminating null, and the second resize trims to what was copied:
  // "abc" needs a buffer of 4 and ends with length 3.
  std::wstring title(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  title.resize(static_cast<size_t>(GetWindowTextW(hwnd, title.data(), static_cast<int>(title.size()))));
  RECT window{}, client{};
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);

  nlohmann::json info = {
      {"hwnd", reinterpret_cast<uintptr_t>(hwnd)},
      {"class", win32::Utf16ToUtf8Lossy(class_name)},
      {"title", win32::Utf16ToUtf8Lossy(title)},
      {"visible", IsWindowVisible(hwnd) != FALSE},
      {"minimised", IsIconic(hwnd) != FALSE},
      {"maximised", IsZoomed(hwnd) != FALSE},
      {"rect", RectJson(window)},
      {"client_rect", RectJson(client)},
      {"style", static_cast<uint32_t>(GetWindowLongPtrW(hwnd, GWL_STYLE))},
      {"exstyle", static_cast<uint32_t>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE))},
      {"icon_big", HasIcon(hwnd, ICON_BIG)},
      {"icon_small", HasIcon(hwnd, ICON_SMALL)},
      {"engine", nullptr},
      {"content_rect", nullptr},
  };
  // A negative number from the lookup means no engine, and the field then stays null.
  if (long long engine = engine_of(hwnd); engine >= 0) info["engine"] = engine;
  ChildSearch search{hwnd};
  EnumChildWindows(hwnd, FirstDirectChild, reinterpret_cast<LPARAM>(&search));
  if (search.found) {
    RECT content{};
    // Like "rect", this is in screen coordinates, whereas "client_rect" starts at 0,0.
    GetWindowRect(search.found, &content);
    info["content_rect"] = RectJson(content);
  }
  return info;
}

}  // namespace

nlohmann::json ReportTopLevelWindows(const EngineOfWindow& engine_of) {
  std::vector<HWND> windows;
  EnumWindows(CollectOwnWindow, reinterpret_cast<LPARAM>(&windows));
  nlohmann::json list = nlohmann::json::array();
  for (HWND hwnd : windows) list.push_back(DescribeWindow(hwnd, engine_of));
  return list;
}

}  // namespace standin
