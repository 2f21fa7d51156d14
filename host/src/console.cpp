#include "console.h"

#include <flutter_windows.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>

void OpenDebugConsole() {
  if (!::AllocConsole()) {
    return;
  }
  FILE* reopened = nullptr;
  if (freopen_s(&reopened, "CONOUT$", "w", stdout) != 0) {
    _dup2(_fileno(stdout), 1);
  }
  if (freopen_s(&reopened, "CONOUT$", "w", stderr) != 0) {
    _dup2(_fileno(stdout), 2);
  }
  std::ios::sync_with_stdio(true);
  // The engine keeps its own view of the standard streams; let it see the new console.
  FlutterDesktopResyncOutputStreams();
}
