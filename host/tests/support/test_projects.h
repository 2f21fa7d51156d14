#pragma once
// Dart projects for window tests, as folders beside the test program.

#include <flutter/dart_project.h>

// A small application that only answers channels of its own: nothing but the test calls the
// window channel, and nothing shows the window.
inline flutter::DartProject QuietApplicationProject() {
  flutter::DartProject project(L"engine_fixture");
  project.set_dart_entrypoint_arguments({"host-test"});
  return project;
}

// A folder without any application: the engine cannot run it.
inline flutter::DartProject ProjectWithoutApplication() {
  return flutter::DartProject(L"host_test_no_application");
}
