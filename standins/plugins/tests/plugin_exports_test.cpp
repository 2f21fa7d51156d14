// Every plug-in library loads beside the engine library and exports its functions under
// their exact, undecorated names.

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace {

// Lets a unique_ptr hold a library handle and unload it at the end of the scope. The pointer skips
// the deleter when it is null, so a failed load is not passed to FreeLibrary.
struct ModuleDeleter {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleDeleter>;

// The two strings differ in width because LoadLibraryW takes a wide name while GetProcAddress
// accepts only a narrow one.
struct PluginExport {
  const wchar_t* library;
  const char* function;
};

// The empty fixture makes each library and function pair a test of its own, so one missing export
// does not hide the result of the others.
class PluginExports : public testing::TestWithParam<PluginExport> {};

TEST_P(PluginExports, LibraryLoadsAndExportsFunction) {
  Module module(LoadLibraryW(GetParam().library));
  // Ends the test when the load fails, so that the lookup below is not made with a null handle.
  ASSERT_TRUE(module) << "LoadLibraryW failed, error " << GetLastError();
  // The lookup is by exact, case-sensitive name: a function exported under a decorated C++ name
  // yields null here.
  EXPECT_NE(GetProcAddress(module.get(), GetParam().function), nullptr);
}

// Without a name generator the cases are numbered from 0 in the order listed.
// AllPlugins/PluginExports.LibraryLoadsAndExportsFunction/1 and /2 are the two functions of
// desktop_multi_window_plugin.dll, and inserting an entry shifts the numbers after it.
INSTANTIATE_TEST_SUITE_P(
    AllPlugins, PluginExports,
    testing::Values(
        PluginExport{L"desktop_drop_plugin.dll", "DesktopDropPluginRegisterWithRegistrar"},
        PluginExport{L"desktop_multi_window_plugin.dll",
                     "DesktopMultiWindowPluginRegisterWithRegistrar"},
        PluginExport{L"desktop_multi_window_plugin.dll",
                     "DesktopMultiWindowSetWindowCreatedCallback"},
        PluginExport{L"file_selector_windows_plugin.dll", "FileSelectorWindowsRegisterWithRegistrar"},
        PluginExport{L"flutter_inappwebview_windows_plugin.dll",
                     "FlutterInappwebviewWindowsPluginCApiRegisterWithRegistrar"},
        PluginExport{L"flutter_secure_storage_windows_plugin.dll",
                     "FlutterSecureStorageWindowsPluginRegisterWithRegistrar"},
        PluginExport{L"irondash_engine_context_plugin.dll",
                     "IrondashEngineContextPluginCApiRegisterWithRegistrar"},
        PluginExport{L"local_auth_windows_plugin.dll", "LocalAuthPluginRegisterWithRegistrar"},
        PluginExport{L"printing_plugin.dll", "PrintingPluginRegisterWithRegistrar"},
        PluginExport{L"screen_retriever_windows_plugin.dll",
                     "ScreenRetrieverWindowsPluginCApiRegisterWithRegistrar"},
        PluginExport{L"share_plus_plugin.dll", "SharePlusWindowsPluginCApiRegisterWithRegistrar"},
        PluginExport{L"super_native_extensions_plugin.dll",
                     "SuperNativeExtensionsPluginCApiRegisterWithRegistrar"},
        PluginExport{L"url_launcher_windows_plugin.dll", "UrlLauncherWindowsRegisterWithRegistrar"},
        PluginExport{L"window_manager_plugin.dll", "WindowManagerPluginRegisterWithRegistrar"}));

}  // namespace
