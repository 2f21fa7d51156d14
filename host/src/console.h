#pragma once
// The console of a host started under a debugger, which has none of its parent's.

// Gives the process a console of its own and points the standard streams at it.
void OpenDebugConsole();
