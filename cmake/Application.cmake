# The compiled application that the host runs: app.so and flutter_assets/, as the platform's
# tool writes them for a Windows build, in data\ beside the host (data\icudtl.dat comes from
# the platform folder, cmake/FlutterPlatform.cmake).
#
# With the stand-ins, the application is the stand-in's (standins/app), built here. Without
# them, it is the team's own, from VEMBRA_APP_DIR. Either way:
#   vembra_application   target: the application in ${VEMBRA_RUNTIME_DIR}/data
#   VEMBRA_APP_SO        its library, as the packages take it
#   VEMBRA_APP_ASSETS    its flutter_assets/ folder, as the packages take it

set(VEMBRA_APP_DIR "" CACHE PATH
    "Without the stand-ins: the compiled application's folder (app.so and flutter_assets/)")

# vembra_use_standin_application(<target>): the application is <target>, a library built as
# app.so with flutter_assets/ beside it.
function(vembra_use_standin_application target)
  add_custom_target(vembra_application)
  add_dependencies(vembra_application ${target})
  set(VEMBRA_APP_SO $<TARGET_FILE:${target}> PARENT_SCOPE)
  set(VEMBRA_APP_ASSETS $<TARGET_FILE_DIR:${target}>/flutter_assets PARENT_SCOPE)
endfunction()

# vembra_import_application(): the application of VEMBRA_APP_DIR, copied into data\ beside
# the host. A missing or empty part is a configure error that names it.
function(vembra_import_application)
  if(NOT VEMBRA_APP_DIR)
    message(FATAL_ERROR "VEMBRA_STANDINS is OFF: set VEMBRA_APP_DIR to the compiled "
                        "application's folder (app.so and flutter_assets/, as the platform's "
                        "tool writes them for a Windows build)")
  endif()
  get_filename_component(app_dir "${VEMBRA_APP_DIR}" ABSOLUTE)
  set(app_so ${app_dir}/app.so)
  set(assets ${app_dir}/flutter_assets)
  if(NOT EXISTS ${app_so} OR IS_DIRECTORY ${app_so})
    message(FATAL_ERROR "The application folder ${app_dir} has no app.so (VEMBRA_APP_DIR)")
  endif()
  file(SIZE ${app_so} app_so_size)
  if(app_so_size EQUAL 0)
    message(FATAL_ERROR "The application folder ${app_dir} has an empty app.so (VEMBRA_APP_DIR)")
  endif()
  if(NOT IS_DIRECTORY ${assets})
    message(FATAL_ERROR "The application folder ${app_dir} has no flutter_assets/ (VEMBRA_APP_DIR)")
  endif()
  file(GLOB_RECURSE asset_files CONFIGURE_DEPENDS ${assets}/*)
  if(NOT asset_files)
    message(FATAL_ERROR "The application folder ${app_dir} has an empty flutter_assets/ "
                        "(VEMBRA_APP_DIR)")
  endif()

  # The host runs from the build folder as from an installed one: the assets are replaced as a
  # whole, so that nothing of an earlier application stays among them.
  set(data_dir ${VEMBRA_RUNTIME_DIR}/data)
  set(stamp ${CMAKE_BINARY_DIR}/generated/application.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${data_dir}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${app_so} ${data_dir}/app.so
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${data_dir}/flutter_assets
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${assets} ${data_dir}/flutter_assets
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${app_so} ${asset_files}
    COMMENT "Placing the application of ${app_dir} in ${data_dir}"
    VERBATIM)
  add_custom_target(vembra_application DEPENDS ${stamp})
  set(VEMBRA_APP_SO ${app_so} PARENT_SCOPE)
  set(VEMBRA_APP_ASSETS ${assets} PARENT_SCOPE)
endfunction()
