#pragma once
// The thirteen plug-ins, in registration order: X(plug-in name, registration function).
#define STANDIN_SMOKE_PLUGINS(X)                                                            \
  X("DesktopDropPlugin", DesktopDropPluginRegisterWithRegistrar)                            \
  X("DesktopMultiWindowPlugin", DesktopMultiWindowPluginRegisterWithRegistrar)              \
  X("FileSelectorWindows", FileSelectorWindowsRegisterWithRegistrar)                        \
  X("FlutterInappwebviewWindowsPluginCApi",                                                 \
    FlutterInappwebviewWindowsPluginCApiRegisterWithRegistrar)                              \
  X("FlutterSecureStorageWindowsPlugin", FlutterSecureStorageWindowsPluginRegisterWithRegistrar) \
  X("IrondashEngineContextPluginCApi", IrondashEngineContextPluginCApiRegisterWithRegistrar) \
  X("LocalAuthPlugin", LocalAuthPluginRegisterWithRegistrar)                                \
  X("PrintingPlugin", PrintingPluginRegisterWithRegistrar)                                  \
  X("ScreenRetrieverWindowsPluginCApi", ScreenRetrieverWindowsPluginCApiRegisterWithRegistrar) \
  X("SharePlusWindowsPluginCApi", SharePlusWindowsPluginCApiRegisterWithRegistrar)          \
  X("SuperNativeExtensionsPluginCApi", SuperNativeExtensionsPluginCApiRegisterWithRegistrar) \
  X("UrlLauncherWindows", UrlLauncherWindowsRegisterWithRegistrar)                          \
  X("WindowManagerPlugin", WindowManagerPluginRegisterWithRegistrar)
