// The application library's entry points, called by the engine on the platform thread.
// The first engine that is not a secondary window's runs the main application; a secondary
// window's engine ("multi_window", "<id>", "<json>") only shows what it was started with.

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app_instances.h"
#include "main_app.h"
#include "standin_app.h"
#include "standin_dart.h"

namespace {

struct RunningApp {
  uint64_t engine_id = 0;
  std::unique_ptr<standin::MainApp> main;
};

bool g_main_running = false;  // platform thread only

bool IsSecondaryWindow(const std::vector<std::string>& arguments) {
  return !arguments.empty() && arguments[0] == "multi_window";
}

}  // namespace

extern "C" __declspec(dllexport) void* StandinAppStart(const StandinAppLaunch* launch) {
  if (!launch || launch->struct_size < offsetof(StandinAppLaunch, engine_id)) return nullptr;
  std::vector<std::string> arguments;
  for (int i = 0; i < launch->argc; ++i) arguments.emplace_back(launch->argv[i] ? launch->argv[i] : "");

  auto app = std::make_unique<RunningApp>();
  app->engine_id = StandinEngineGetId(launch->engine);
  // The host's first engine is the main one even when its own command line happens to
  // begin with "multi_window".
  const bool first_engine = launch->struct_size >= sizeof(StandinAppLaunch) && launch->is_main;
  const bool is_main = !g_main_running && (first_engine || !IsSecondaryWindow(arguments));
  standin::AddAppInstance({app->engine_id, is_main, arguments});

  if (is_main) {
    g_main_running = true;
    app->main = std::make_unique<standin::MainApp>(launch->engine, app->engine_id, arguments);
    app->main->Start();
  } else {
    std::string window = arguments.size() >= 2 ? arguments[1] : std::string("?");
    std::string text = "secondary window " + window + " \xC2\xB7 args: " +
                       nlohmann::json(arguments).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    StandinSetStatusText(app->engine_id, text.c_str());
  }
  return app.release();
}

extern "C" __declspec(dllexport) void StandinAppStop(void* handle) {
  std::unique_ptr<RunningApp> app(static_cast<RunningApp*>(handle));
  if (!app) return;
  standin::RemoveAppInstance(app->engine_id);
  if (app->main) {
    app->main.reset();
    g_main_running = false;
  }
}
