// A library that a team's plug-in bundles: the plug-in imports it, and it lies beside the
// plug-in in the plug-in folder. Built twice: as the library the plug-in imports, and as the one
// it loads by name at run time.
#include <windows.h>

extern "C" __declspec(dllexport) int BundledLibraryAnswer() { return 42; }
