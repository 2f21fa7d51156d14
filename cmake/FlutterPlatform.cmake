# The platform folder (VEMBRA_FLUTTER_PLATFORM_DIR), read as the platform's own tool lays it out
# for a Windows build, and the only way that the host, the plug-ins and the application reach
# the platform:
#
#   flutter_windows.dll, flutter_windows.dll.lib (or the mingw import library
#   libflutter_windows.dll.a), flutter_export.h, flutter_windows.h, flutter_messenger.h,
#   flutter_plugin_registrar.h, flutter_texture_registrar.h, icudtl.dat,
#   cpp_client_wrapper/ with the wrapper's .cc files and private headers at its root and the
#   public headers under include/flutter/.
#
# Targets:
#   flutter_windows         the engine library (IMPORTED; C headers on its include path)
#   flutter_wrapper_app     the wrapper for an application: core_implementations.cc,
#                           standard_codec.cc, flutter_engine.cc, flutter_view_controller.cc
#   flutter_wrapper_plugin  the wrapper for a plug-in: core_implementations.cc,
#                           standard_codec.cc, plugin_registrar.cc
#   flutter_runtime         copies the engine library and icudtl.dat (as data/icudtl.dat)
#                           into VEMBRA_RUNTIME_DIR
#   flutter_standin_extras  with VEMBRA_STANDINS: the stand-in engine's own interface for the
#                           stand-in plug-ins, application and tests (<folder>/standin/)
#
# The default folder is laid out by standins/flutter: the engine library and its import
# library are outputs of that build, everything else is in place at configure time.

get_filename_component(FLUTTER_PLATFORM_DIR "${VEMBRA_FLUTTER_PLATFORM_DIR}" ABSOLUTE)
set(FLUTTER_WRAPPER_DIR ${FLUTTER_PLATFORM_DIR}/cpp_client_wrapper)

function(flutter_platform_require)
  foreach(file IN LISTS ARGN)
    if(NOT EXISTS ${FLUTTER_PLATFORM_DIR}/${file})
      message(FATAL_ERROR "The platform folder ${FLUTTER_PLATFORM_DIR} has no ${file} "
                          "(VEMBRA_FLUTTER_PLATFORM_DIR)")
    endif()
  endforeach()
endfunction()

set(FLUTTER_WRAPPER_CORE_SOURCES core_implementations.cc standard_codec.cc)
set(FLUTTER_WRAPPER_APP_SOURCES flutter_engine.cc flutter_view_controller.cc)
set(FLUTTER_WRAPPER_PLUGIN_SOURCES plugin_registrar.cc)
set(required
  flutter_export.h flutter_windows.h flutter_messenger.h flutter_plugin_registrar.h
  flutter_texture_registrar.h icudtl.dat cpp_client_wrapper/include/flutter)
foreach(source IN LISTS FLUTTER_WRAPPER_CORE_SOURCES FLUTTER_WRAPPER_APP_SOURCES
               FLUTTER_WRAPPER_PLUGIN_SOURCES)
  list(APPEND required cpp_client_wrapper/${source})
endforeach()
flutter_platform_require(${required})

# The engine library: built here into the folder, or prebuilt in it.
set(flutter_engine_dll ${FLUTTER_PLATFORM_DIR}/flutter_windows.dll)
if(FLUTTER_PLATFORM_BUILT_HERE)
  set(flutter_engine_implib ${FLUTTER_PLATFORM_DIR}/flutter_windows.dll.lib)
else()
  flutter_platform_require(flutter_windows.dll)
  set(flutter_engine_implib "")
  foreach(candidate flutter_windows.dll.lib libflutter_windows.dll.a)
    if(NOT flutter_engine_implib AND EXISTS ${FLUTTER_PLATFORM_DIR}/${candidate})
      set(flutter_engine_implib ${FLUTTER_PLATFORM_DIR}/${candidate})
    endif()
  endforeach()
  if(NOT flutter_engine_implib)
    message(FATAL_ERROR "The platform folder ${FLUTTER_PLATFORM_DIR} has no flutter_windows.dll.lib "
                        "(nor libflutter_windows.dll.a) (VEMBRA_FLUTTER_PLATFORM_DIR)")
  endif()
endif()
add_library(flutter_windows SHARED IMPORTED GLOBAL)
set_target_properties(flutter_windows PROPERTIES
  IMPORTED_LOCATION ${flutter_engine_dll}
  IMPORTED_IMPLIB ${flutter_engine_implib}
  INTERFACE_INCLUDE_DIRECTORIES ${FLUTTER_PLATFORM_DIR})
if(FLUTTER_PLATFORM_BUILT_HERE)
  add_dependencies(flutter_windows standin_flutter_engine)
endif()

# The wrapper, compiled into each program that uses it as the platform's projects do: C++17.
function(flutter_add_wrapper target)
  set(sources "")
  foreach(source IN LISTS FLUTTER_WRAPPER_CORE_SOURCES ARGN)
    list(APPEND sources ${FLUTTER_WRAPPER_DIR}/${source})
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PRIVATE ${FLUTTER_WRAPPER_DIR})
  target_link_libraries(${target} PUBLIC flutter_windows)
  set_target_properties(${target} PROPERTIES CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON)
  # The stand-in's wrapper is this tree's code, linked into the programs: at their warning
  # level, headers included. A real platform's is third-party code: its own flags, and its
  # headers are system headers to their users.
  if(FLUTTER_PLATFORM_BUILT_HERE)
    target_include_directories(${target} PUBLIC ${FLUTTER_WRAPPER_DIR}/include)
    vembra_product_code(${target})
  else()
    target_include_directories(${target} SYSTEM PUBLIC ${FLUTTER_WRAPPER_DIR}/include)
    vembra_third_party_code(${target})
  endif()
endfunction()
flutter_add_wrapper(flutter_wrapper_app ${FLUTTER_WRAPPER_APP_SOURCES})
flutter_add_wrapper(flutter_wrapper_plugin ${FLUTTER_WRAPPER_PLUGIN_SOURCES})

# What a program needs beside it at run time, as the platform's tool installs it.
set(flutter_runtime_files ${VEMBRA_RUNTIME_DIR}/flutter_windows.dll ${VEMBRA_RUNTIME_DIR}/data/icudtl.dat)
add_custom_command(OUTPUT ${flutter_runtime_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VEMBRA_RUNTIME_DIR}/data
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${flutter_engine_dll} ${VEMBRA_RUNTIME_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${FLUTTER_PLATFORM_DIR}/icudtl.dat
          ${VEMBRA_RUNTIME_DIR}/data/icudtl.dat
  DEPENDS ${flutter_engine_dll} ${FLUTTER_PLATFORM_DIR}/icudtl.dat
  COMMENT "Placing the engine library and icudtl.dat in ${VEMBRA_RUNTIME_DIR}"
  VERBATIM)
add_custom_target(flutter_runtime DEPENDS ${flutter_runtime_files})
if(FLUTTER_PLATFORM_BUILT_HERE)
  add_dependencies(flutter_runtime standin_flutter_engine)
endif()

if(VEMBRA_STANDINS)
  foreach(file standin_app.h standin_dart.h standin_switches.h)
    if(NOT EXISTS ${FLUTTER_PLATFORM_DIR}/standin/${file})
      message(FATAL_ERROR "The platform folder ${FLUTTER_PLATFORM_DIR} has no standin/${file}: the "
                          "stand-ins and the tests run on the stand-in platform only. Against "
                          "another platform, set VEMBRA_STANDINS=OFF.")
    endif()
  endforeach()
  add_library(flutter_standin_extras INTERFACE)
  target_include_directories(flutter_standin_extras INTERFACE ${FLUTTER_PLATFORM_DIR}/standin)
  target_link_libraries(flutter_standin_extras INTERFACE flutter_windows)
endif()
