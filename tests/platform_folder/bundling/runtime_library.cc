// Our own small stand-in of a runtime library of the platform's compiler, which a clean Windows
// machine does not have (runtime_library.def gives its export the runtime's name).
#include <windows.h>

// Called as the runtime's frame handler would be; it handles nothing.
extern "C" EXCEPTION_DISPOSITION StandinFrameHandler(void*, void*, void*, void*) {
  return ExceptionContinueSearch;
}
