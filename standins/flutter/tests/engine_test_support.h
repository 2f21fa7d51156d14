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
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "scoped_environment.h"

namespace engine_test {

// Runs this thread's messages until done() or the time is up; done()'s last answer.
bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms = 10000);
// Runs this thread's messages for a while (for "nothing happens" checks).
void PumpFor(DWORD milliseconds);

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

// Collects what goes to std::cerr while it lives.
class CerrCapture {
 public:
  CerrCapture() : saved_(std::cerr.rdbuf(captured_.rdbuf())) {}
  ~CerrCapture() { std::cerr.rdbuf(saved_); }
  std::string text() const { return captured_.str(); }

 private:
  std::ostringstream captured_;
  std::streambuf* saved_;
};

// Environment switches set for one scope (tests/support).
using test_support::ScopedEnvironment;

}  // namespace engine_test
