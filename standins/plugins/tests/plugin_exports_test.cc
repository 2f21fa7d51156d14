// Every plug-in library loads beside the engine library and exports its functions under
// their exact, undecorated names.

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "standin_dart.h"
#include "vembra_plugins.h"
#include "win32/owners.h"

namespace {

using Module = win32::OwnedLibrary;

using RegisterFunction = void (*)(FlutterDesktopPluginRegistrarRef);

struct PluginExport {
  const wchar_t* library;
  const char* function;
};

#define VEMBRA_PLUGIN_EXPORT(name, function, library) {library, #function},
constexpr PluginExport kExports[] = {
    VEMBRA_PLUGINS(VEMBRA_PLUGIN_EXPORT)
    {L"desktop_multi_window_plugin.dll", "DesktopMultiWindowSetWindowCreatedCallback"},
};
#undef VEMBRA_PLUGIN_EXPORT

TEST(PluginLibraries, EachLoadsAndExportsItsFunctions) {
  for (const PluginExport& entry : kExports) {
    SCOPED_TRACE(entry.function);
    Module module(LoadLibraryW(entry.library));
    ASSERT_TRUE(module) << "LoadLibraryW failed, error " << GetLastError();
    EXPECT_NE(GetProcAddress(module.get(), entry.function), nullptr);
  }
}

// An engine that is not running hands out no registrar; every plug-in must take the null
// registrar in its stride and still record, under its own name, that it was registered.
TEST(PluginLibraries, NullRegistrarIsRecordedNotDereferenced) {
  std::vector<std::string> expected;
  for (const PluginExport& entry : kExports) {
    std::string function = entry.function;
    if (function.find("RegisterWithRegistrar") == std::string::npos) continue;
    Module module(LoadLibraryW(entry.library));
    ASSERT_TRUE(module);
    auto reg = reinterpret_cast<RegisterFunction>(
        reinterpret_cast<void*>(GetProcAddress(module.get(), entry.function)));
    ASSERT_NE(reg, nullptr);
    reg(nullptr);
    expected.push_back(function.substr(0, function.find("RegisterWithRegistrar")));
  }
  std::vector<StandinPluginRegistration> records(32);
  records.resize(StandinGetPluginRegistrations(records.data(), records.size()));
  ASSERT_EQ(records.size(), expected.size());
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    EXPECT_EQ(records[i].order, i);
    EXPECT_FALSE(records[i].registrar_valid);
    // Every plug-in's name is its registration function's name without the suffix.
    EXPECT_STREQ(records[i].plugin_name, expected[i].c_str());
  }
}

}  // namespace
