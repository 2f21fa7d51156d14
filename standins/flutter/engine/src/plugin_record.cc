// The process-wide record of plug-in registrations, written by the plug-in libraries.
#include <algorithm>
#include <cstring>

#include <mutex>
#include <string>
#include <vector>

#include "engine_registry.h"
#include "slim_lock.h"
#include "standin_dart.h"

namespace {

struct Record {
  standin::SlimMutex lock;
  std::vector<StandinPluginRegistration> entries;
};

Record& TheRecord() {
  // Never freed, so plug-in libraries can still reach it while the process shuts down.
  static Record* record = new Record();
  return *record;
}

// Cuts the text to fit and always ends it with a null: capacity 8 and ten characters give seven
// and the terminator. The capacity must be at least 1.
void CopyText(char* target, size_t capacity, const std::string& text) {
  size_t length = std::min(capacity - 1, text.size());
  std::memcpy(target, text.data(), length);
  target[length] = '\0';
}

}  // namespace

extern "C" {

void StandinRecordPluginRegistration(const char* plugin_name,
                                     FlutterDesktopPluginRegistrarRef registrar) {
  StandinPluginRegistration entry = {};
  CopyText(entry.plugin_name, sizeof(entry.plugin_name), plugin_name ? plugin_name : "");
  std::string registrar_name;
  StandinEngineId engine_id = 0;
  // A null or unknown registrar is still recorded, with registrar_valid left at 0.
  if (registrar && standin::DescribeRegistrar(registrar, &engine_id, &registrar_name)) {
    entry.registrar_valid = 1;
    entry.engine_id = engine_id;
    CopyText(entry.registrar_name, sizeof(entry.registrar_name), registrar_name);
  }
  Record& record = TheRecord();
  std::lock_guard<standin::SlimMutex> hold(record.lock);
  // Taken under the same lock as the push, so order equals the entry's index: 0, 1, 2.
  entry.order = record.entries.size();
  record.entries.push_back(entry);
}

// Returns the total, not the number copied: with five entries and capacity 3, three are copied and
// 5 is returned. Null records just asks for the count.
size_t StandinGetPluginRegistrations(StandinPluginRegistration* records, size_t capacity) {
  Record& record = TheRecord();
  std::lock_guard<standin::SlimMutex> hold(record.lock);
  if (records) {
    std::copy_n(record.entries.begin(), std::min(capacity, record.entries.size()), records);
  }
  return record.entries.size();
}

}  // extern "C"
