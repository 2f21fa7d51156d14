// The printing plug-in as a team's platform tool builds it: besides its registration it imports
// a library that it bundles (bundled_pdf.dll, beside it in the plug-in folder), imports the
// platform compiler's runtime (vcruntime140_1.dll, which lies only in the runtime folder), and
// loads a second bundled library by name at run time (bundled_helper.dll). A host that starts
// without the imported ones fails in the loader; without the one loaded at run time, this
// plug-in ends it with kHelperMissingExitCode.
#include <windows.h>

#include <cstdio>

#include "plugin_setup.h"

extern "C" __declspec(dllimport) int BundledLibraryAnswer();
extern "C" __declspec(dllimport) EXCEPTION_DISPOSITION __CxxFrameHandler4(void*, void*, void*,
                                                                          void*);

namespace standin {
namespace {

constexpr UINT kHelperMissingExitCode = 87;

[[noreturn]] void EndWithoutHelper(const char* what) {
  std::fprintf(stderr, "printing_plugin: %s\n", what);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), kHelperMissingExitCode);
  ExitProcess(kHelperMissingExitCode);
}

}  // namespace

void SetUpPlugin(flutter::PluginRegistrarWindows*) {
  // Both imports are used, so that the loader has to find both libraries.
  void* volatile frame_handler = reinterpret_cast<void*>(&__CxxFrameHandler4);
  if (BundledLibraryAnswer() != 42 || frame_handler == nullptr) {
    EndWithoutHelper("the bundled libraries answer wrongly");
  }
  HMODULE helper = LoadLibraryW(L"bundled_helper.dll");
  if (!helper) EndWithoutHelper("bundled_helper.dll, bundled beside the plug-in, did not load");
  auto answer = reinterpret_cast<int (*)()>(
      reinterpret_cast<void*>(GetProcAddress(helper, "BundledLibraryAnswer")));
  if (!answer || answer() != 42) EndWithoutHelper("bundled_helper.dll answers wrongly");
}

}  // namespace standin
