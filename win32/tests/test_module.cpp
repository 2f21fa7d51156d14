// A library that only the owner tests load, so that its module is gone once they free it.
#include <windows.h>

extern "C" __declspec(dllexport) int Win32TestModuleMarker() { return 1; }
