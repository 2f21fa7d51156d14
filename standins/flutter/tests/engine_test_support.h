#pragma once
// Helpers of the engine tests: message pumping, the fixture application's folder, the engine
// behind a view, captured std::cerr and environment switches set for one scope.

#include <flutter/dart_project.h>
#include <flutter/encodable_value.h>
#include <flutter/flutter_view_controller.h>
#include <standin_dart.h>
#include <windows.h>
#include <win32/owners.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output_capture.h"
#include "scoped_environment.h"

namespace engine_test {

// Runs this thread's messages until done() or the time is up; done()'s last answer.
bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms = 10000);
// Runs this thread's messages for the whole period: for checks that something does not happen
// within it, whose length is what they check. Never a wait for something to happen.
void PumpForQuietPeriod(DWORD milliseconds);

// Folder holding the fixture application (app.so), beside the test program.
std::wstring FixtureFolder();
// A folder without any application.
std::wstring EmptyFolder();
// A file in the test program's folder.
std::wstring BesideProgram(const wchar_t* name);

std::unique_ptr<flutter::FlutterViewController> MakeController(
    const std::wstring& folder, std::vector<std::string> arguments = {});

// The live engine whose view is this window (0 if none).
StandinEngineId EngineIdOfView(HWND view);
StandinEngineId EngineIdOf(const flutter::FlutterViewController& controller);
std::string StatusText(StandinEngineId id);
size_t LiveEngineCount();
StandinEngineCounters Counters(StandinEngineId id);

std::vector<uint8_t> EncodeCall(const std::string& method, const flutter::EncodableValue& arguments);

// Sends bytes from the application side of an engine and yields the native answer (empty:
// not implemented); nothing when no answer came before the call returned (the native
// handlers of these tests answer at once).
std::optional<std::vector<uint8_t>> SendFromApplication(StandinEngineId id, const char* channel,
                                                        const std::vector<uint8_t>& bytes);

// The application side of one channel of one engine: keeps each message that the native side
// sends there, and answers it with `answer` (empty: not implemented).
class ApplicationChannel {
 public:
  ApplicationChannel(StandinEngineId engine, const char* channel,
                     std::vector<uint8_t> answer = {});
  ~ApplicationChannel();  // removes its handler while the engine lives
  ApplicationChannel(const ApplicationChannel&) = delete;
  ApplicationChannel& operator=(const ApplicationChannel&) = delete;

  // Runs messages until `count` have arrived; false when they did not in time.
  bool WaitFor(size_t count);
  const std::vector<std::vector<uint8_t>>& messages() const { return messages_; }

 private:
  static void OnMessage(FlutterDesktopEngineRef engine, const char* channel,
                        const uint8_t* message, size_t message_size, StandinDartReplyRef reply,
                        void* user_data);

  StandinEngineId engine_;
  std::string channel_;
  std::vector<uint8_t> answer_;
  std::vector<std::vector<uint8_t>> messages_;
};

// Environment switches set for one scope (tests/support).
using test_support::ScopedEnvironment;

}  // namespace engine_test
