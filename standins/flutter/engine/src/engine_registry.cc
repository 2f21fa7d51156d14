// Live engines and registrars, readable from any thread.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "engine_registry.h"

#include "erase_if.h"
#include "view.h"

namespace standin {
namespace {

// A copy kept apart from the registrar, so that DescribeRegistrar can answer without reading
// through the pointer it is given.
struct RegistrarNote {
  StandinEngineId engine_id;
  std::string plugin_name;
};

// One lock guards all the fields. FindShared takes it too, so it must not be called with the lock
// held.
struct Registry {
  SlimMutex lock;
  // Only counts up, so an id names one engine for the whole process; 0 is left to mean no engine.
  StandinEngineId next_id = 1;
  std::vector<std::shared_ptr<EngineShared>> engines;  // oldest first
  std::map<FlutterDesktopPluginRegistrar*, RegistrarNote> registrars;
  // Addresses of engines that have ended (until a new engine takes the address), and how
  // often one of them was passed back in: the real library would read freed memory there.
  std::set<FlutterDesktopEngine*> ended;
  uint64_t ended_engine_calls = 0;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry();  // lives to the process end, past any engine
  return *registry;
}

}  // namespace

// Publishes the engine, so its messenger must already be set. An engine is main if no live one is:
// with 1 (main) and 2 live, ending 1 leaves 2 as it was and makes 3 the main engine when it is
// created.
StandinEngineId RegisterEngine(FlutterDesktopEngine* engine, EngineProject project) {
  Registry& registry = TheRegistry();
  std::lock_guard<SlimMutex> hold(registry.lock);
  auto shared = std::make_shared<EngineShared>();
  shared->id = registry.next_id++;
  shared->engine = engine;
  shared->project = std::move(project);
  shared->is_main = std::none_of(registry.engines.begin(), registry.engines.end(),
                                 [](const auto& other) { return other->is_main; });
  registry.engines.push_back(shared);
  registry.ended.erase(engine);
  engine->shared = shared;
  return shared->id;
}

// Has to run before the engine is deleted, as the second sweep reads each registrar's engine.
// Anyone still holding the EngineShared keeps it alive, though lookups no longer find it.
void UnregisterEngine(FlutterDesktopEngine* engine) {
  Registry& registry = TheRegistry();
  std::lock_guard<SlimMutex> hold(registry.lock);
  EraseIf(registry.engines, [engine](const auto& shared) { return shared->engine == engine; });
  registry.ended.insert(engine);
  EraseIf(registry.registrars,
                [engine](const auto& entry) { return entry.first->engine == engine; });
}

// Compares addresses without reading the engine, so a pointer to a deleted engine can be tested
// too.
bool IsLiveEngine(FlutterDesktopEngine* engine) { return engine && FindShared(engine) != nullptr; }

// Entry check for calls that take an engine. A live one passes, an ended one is counted and
// reported under the function's name, and null or an unknown pointer just gives false.
bool CheckEngine(FlutterDesktopEngine* engine, const char* function) {
  if (IsLiveEngine(engine)) return true;
  Registry& registry = TheRegistry();
  bool ended = false;
  {
    // This scope ends before CountEndedEngineCall, which takes the same lock.
    std::lock_guard<SlimMutex> hold(registry.lock);
    ended = registry.ended.count(engine) != 0;
  }
  if (ended) CountEndedEngineCall(function);
  return false;
}

void CountEndedEngineCall(const char* function) {
  Registry& registry = TheRegistry();
  {
    std::lock_guard<SlimMutex> hold(registry.lock);
    ++registry.ended_engine_calls;
  }
  std::fprintf(stderr, "flutter_windows: %s called with an engine that has ended\n", function);
}

// The lock is held through the search because it reads each engine: DestroyEngine unregisters
// under this lock before it deletes, so a listed engine still exists.
bool IsLiveMessenger(FlutterDesktopMessenger* messenger) {
  if (!messenger) return false;
  Registry& registry = TheRegistry();
  std::lock_guard<SlimMutex> hold(registry.lock);
  return std::any_of(registry.engines.begin(), registry.engines.end(), [messenger](const auto& shared) {
    return shared->engine->messenger == messenger;
  });
}

bool IsLiveTextureRegistrar(FlutterDesktopTextureRegistrar* registrar) {
  if (!registrar) return false;
  Registry& registry = TheRegistry();
  std::lock_guard<SlimMutex> hold(registry.lock);
  return std::any_of(registry.engines.begin(), registry.engines.end(), [registrar](const auto& shared) {
    return &shared->engine->texture_registrar == registrar;
  });
}

// The bare pointer is good only until the engine is destroyed; code that may run later should keep
// the id and look it up again.
FlutterDesktopEngine* FindEngine(StandinEngineId id) {
  std::shared_ptr<EngineShared> shared = FindShared(id);
  return shared ? shared->engine : nullptr;
}

// The result shares ownership, so the counters and texts stay readable even if the engine ends
// meanwhile.
std::shared_ptr<EngineShared> FindShared(StandinEngineId id) {
  Registry& registry = TheRegistry();
  std::lock_guard<SlimMutex> hold(registry.lock);
  for (const auto& shared : registry.engines) {
    if (shared->id == id) return shared;
  }
  return nullptr;
}

std::shared_ptr<EngineShared> FindShared(FlutterDesktopEngine* engine) {
  Registry& registry = TheRegistry();
  std::lock_guard<SlimMutex> hold(registry.lock);
  for (const auto& shared : registry.engines) {
    if (shared->engine == engine) return shared;
  }
  return nullptr;
}

void NoteRegistrar(FlutterDesktopPluginRegistrar* registrar, StandinEngineId id) {
  Registry& registry = TheRegistry();
  std::lock_guard<SlimMutex> hold(registry.lock);
  registry.registrars[registrar] = {id, registrar->plugin_name};
}

void ForgetRegistrar(FlutterDesktopPluginRegistrar* registrar) {
  Registry& registry = TheRegistry();
  std::lock_guard<SlimMutex> hold(registry.lock);
  registry.registrars.erase(registrar);
}

// An unknown registrar gives false and leaves both outputs untouched.
bool DescribeRegistrar(FlutterDesktopPluginRegistrar* registrar, StandinEngineId* id,
                       std::string* name) {
  Registry& registry = TheRegistry();
  std::lock_guard<SlimMutex> hold(registry.lock);
  auto found = registry.registrars.find(registrar);
  if (found == registry.registrars.end()) return false;
  *id = found->second.engine_id;
  *name = found->second.plugin_name;
  return true;
}

}  // namespace standin

namespace {

// Cuts the text to fit and terminates it: capacity 4 turns "engine" into "eng" plus the
// terminator. The test for capacity 0 also keeps capacity - 1 from wrapping round.
template <typename Char>
void CopyCut(const std::basic_string<Char>& text, Char* target, size_t capacity) {
  if (!target || capacity == 0) return;
  size_t length = std::min(capacity - 1, text.size());
  std::copy_n(text.data(), length, target);
  target[length] = Char();
}

}  // namespace

using standin::EngineShared;

extern "C" {

// Returns the number of live engines, not the number written: with three engines and room for two
// it fills two and returns 3. Passing null asks for the count alone.
size_t StandinEnumerateEngines(StandinEngineInfo* engines, size_t capacity) {
  auto& registry = standin::TheRegistry();
  std::lock_guard<standin::SlimMutex> hold(registry.lock);
  size_t index = 0;
  for (const auto& shared : registry.engines) {
    if (engines && index < capacity) {
      StandinEngineInfo& info = engines[index];
      info.id = shared->id;
      info.engine = shared->engine;
      info.is_main = shared->is_main ? 1 : 0;
      info.running = shared->running ? 1 : 0;
      info.has_application = shared->has_application ? 1 : 0;
      // Loaded once, so that the root below belongs to the same window as the view reported.
      info.view = shared->view.load();
      info.root = info.view ? GetAncestor(info.view, GA_ROOT) : nullptr;
    }
    ++index;
  }
  return index;
}

bool StandinGetEngineCounters(StandinEngineId engine, StandinEngineCounters* counters) {
  std::shared_ptr<EngineShared> shared = standin::FindShared(engine);
  if (!shared || !counters) return false;
  *counters = shared->Counters();
  return true;
}

// Null clears the text. The text lock is released before the view is asked to redraw.
void StandinSetStatusText(StandinEngineId engine, const char* text) {
  std::shared_ptr<EngineShared> shared = standin::FindShared(engine);
  if (!shared) return;
  {
    std::lock_guard<standin::SlimMutex> hold(shared->text_lock);
    shared->status_text = text ? text : "";
  }
  standin::InvalidateView(shared->view);
}

// True says that the engine exists, even when no buffer is given. Longer text is cut: capacity 5
// turns "Ready!" into "Read".
bool StandinGetStatusText(StandinEngineId engine, char* text, size_t capacity) {
  std::shared_ptr<EngineShared> shared = standin::FindShared(engine);
  if (!shared) return false;
  if (text && capacity > 0) {
    std::lock_guard<standin::SlimMutex> hold(shared->text_lock);
    size_t length = std::min(capacity - 1, shared->status_text.size());
    std::memcpy(text, shared->status_text.data(), length);
    text[length] = '\0';
  }
  return true;
}

// RegisterEngine fills the project before publishing it, hence no lock here. Of the arguments only
// the count is given; StandinGetEngineArgument returns the texts.
bool StandinGetEngineProject(StandinEngineId engine, StandinEngineProject* project) {
  std::shared_ptr<EngineShared> shared = standin::FindShared(engine);
  if (!shared || !project) return false;
  const standin::EngineProject& given = shared->project;
  CopyCut(given.assets_path, project->assets_path, MAX_PATH);
  CopyCut(given.icu_data_path, project->icu_data_path, MAX_PATH);
  CopyCut(given.aot_library_path, project->aot_library_path, MAX_PATH);
  CopyCut(given.entrypoint, project->entrypoint, sizeof(project->entrypoint));
  project->argc = static_cast<int>(given.arguments.size());
  return true;
}

uint64_t StandinCountEndedEngineCalls() {
  auto& registry = standin::TheRegistry();
  std::lock_guard<standin::SlimMutex> hold(registry.lock);
  return registry.ended_engine_calls;
}

// Returns the full length even when the copy is cut: a 10-byte argument with capacity 8 copies 7
// bytes and returns 10. So 0 is an empty argument, -1 a bad index or engine.
int StandinGetEngineArgument(StandinEngineId engine, int index, char* text, size_t capacity) {
  std::shared_ptr<EngineShared> shared = standin::FindShared(engine);
  if (!shared || index < 0 || static_cast<size_t>(index) >= shared->project.arguments.size()) {
    return -1;
  }
  const std::string& argument = shared->project.arguments[index];
  CopyCut(argument, text, capacity);
  return static_cast<int>(argument.size());
}

// Also false for a channel that nothing was set for; the defaults are not reported then.
bool StandinGetChannelBuffer(StandinEngineId engine, const char* channel,
                             StandinChannelBuffer* buffer) {
  std::shared_ptr<EngineShared> shared = standin::FindShared(engine);
  if (!shared || !channel || !buffer) return false;
  std::optional<standin::ChannelBufferSetting> setting = shared->channel_buffers.Find(channel);
  if (!setting) return false;
  buffer->size = setting->size;
  buffer->allows_overflow = setting->allows_overflow ? 1 : 0;
  return true;
}

// 0 means no live engine, since ids start at 1.
StandinEngineId StandinEngineGetId(FlutterDesktopEngineRef engine) {
  std::shared_ptr<EngineShared> shared = standin::FindShared(engine);
  return shared ? shared->id : 0;
}

FlutterDesktopEngineRef StandinEngineFromId(StandinEngineId engine) {
  return standin::FindEngine(engine);
}

}  // extern "C"
