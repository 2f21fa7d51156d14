#pragma once
// What the automation endpoint reports about the process's top-level windows.
// Call on the platform thread.

#include <windows.h>

#include <functional>
#include <string>
#include <nlohmann/json.hpp>

namespace standin {

// Gives the engine id whose view lives in `top_level`, or -1.
using EngineOfWindow = std::function<long long(HWND top_level)>;

// Every top-level window of this process: handle, class, title, visibility, show state,
// window and client rectangles, styles, icons and the content child's rectangle.
nlohmann::json ReportTopLevelWindows(const EngineOfWindow& engine_of);

}  // namespace standin
