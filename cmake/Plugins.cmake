# The thirteen plug-ins of the application, in the order the host registers them
# (alphabetical by plug-in name), as "plug-in name:library". The plug-in name is the key under
# which the engine hands out the registrar; the library exports the registration function
# <plug-in name>RegisterWithRegistrar. Everything that names the plug-ins takes them from here:
# the host's imports and registration table, the stand-in plug-ins and their tests.
set(VEMBRA_PLUGINS
  DesktopDropPlugin:desktop_drop_plugin
  DesktopMultiWindowPlugin:desktop_multi_window_plugin
  FileSelectorWindows:file_selector_windows_plugin
  FlutterInappwebviewWindowsPluginCApi:flutter_inappwebview_windows_plugin
  FlutterSecureStorageWindowsPlugin:flutter_secure_storage_windows_plugin
  IrondashEngineContextPluginCApi:irondash_engine_context_plugin
  LocalAuthPlugin:local_auth_windows_plugin
  PrintingPlugin:printing_plugin
  ScreenRetrieverWindowsPluginCApi:screen_retriever_windows_plugin
  SharePlusWindowsPluginCApi:share_plus_plugin
  SuperNativeExtensionsPluginCApi:super_native_extensions_plugin
  UrlLauncherWindows:url_launcher_windows_plugin
  WindowManagerPlugin:window_manager_plugin)

# vembra_plugin_row(<row> <name var> <function var> <library var>)
function(vembra_plugin_row row name_var function_var library_var)
  string(REPLACE ":" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 library)
  set(${name_var} ${name} PARENT_SCOPE)
  set(${function_var} ${name}RegisterWithRegistrar PARENT_SCOPE)
  set(${library_var} ${library} PARENT_SCOPE)
endfunction()

# The library targets, in registration order: the host links these names.
set(VEMBRA_PLUGIN_LIBRARIES "")
set(plugin_rows "")
foreach(row IN LISTS VEMBRA_PLUGINS)
  vembra_plugin_row(${row} name function library)
  list(APPEND VEMBRA_PLUGIN_LIBRARIES ${library})
  string(APPEND plugin_rows "  X(\"${name}\", ${function}, L\"${library}.dll\") \\\n")
endforeach()

# <vembra_plugins.h>: VEMBRA_PLUGINS(X) calls X(plug-in name, registration function, library
# file name) once per plug-in, in registration order.
set(VEMBRA_PLUGIN_HEADER ${CMAKE_BINARY_DIR}/generated/plugins/vembra_plugins.h)
file(CONFIGURE OUTPUT ${VEMBRA_PLUGIN_HEADER} CONTENT "#pragma once
// Generated from cmake/Plugins.cmake: X(plug-in name, registration function, library file).
#define VEMBRA_PLUGINS(X) \\
${plugin_rows}
")
add_library(vembra_plugin_list INTERFACE)
target_include_directories(vembra_plugin_list INTERFACE ${CMAKE_BINARY_DIR}/generated/plugins)

# Without the stand-ins, the plug-in libraries are the team's own, built by its platform's
# tool into one folder: <library>.dll with its import library.
set(VEMBRA_PLUGIN_DIR "" CACHE PATH
    "Without the stand-ins: the folder of the plug-in libraries (<library>.dll and <library>.lib)")

function(vembra_import_plugin_libraries)
  if(NOT VEMBRA_PLUGIN_DIR)
    message(FATAL_ERROR "VEMBRA_STANDINS is OFF: set VEMBRA_PLUGIN_DIR to the folder of the "
                        "plug-in libraries (${VEMBRA_PLUGIN_LIBRARIES})")
  endif()
  foreach(library IN LISTS VEMBRA_PLUGIN_LIBRARIES)
    set(dll ${VEMBRA_PLUGIN_DIR}/${library}.dll)
    if(NOT EXISTS ${dll})
      message(FATAL_ERROR "plug-in library missing: ${dll}")
    endif()
    set(implib "")
    foreach(candidate ${library}.lib ${library}.dll.lib lib${library}.dll.a)
      if(NOT implib AND EXISTS ${VEMBRA_PLUGIN_DIR}/${candidate})
        set(implib ${VEMBRA_PLUGIN_DIR}/${candidate})
      endif()
    endforeach()
    if(NOT implib)
      message(FATAL_ERROR "import library of ${dll} missing: ${library}.lib (or lib${library}.dll.a)")
    endif()
    add_library(${library} SHARED IMPORTED GLOBAL)
    set_target_properties(${library} PROPERTIES IMPORTED_LOCATION ${dll} IMPORTED_IMPLIB ${implib})
  endforeach()
endfunction()

# Every plug-in library is a target once the build is described: a name that is none would
# otherwise reach the linker as a plain library name.
function(vembra_check_plugin_libraries)
  foreach(library IN LISTS VEMBRA_PLUGIN_LIBRARIES)
    if(NOT TARGET ${library})
      message(FATAL_ERROR "plug-in library ${library} is neither built nor imported")
    endif()
  endforeach()
endfunction()
