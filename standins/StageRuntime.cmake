# standin_stage_runtime(<target>): <target> runs on the stand-in platform. Its folder gets
# flutter_windows.dll, the thirteen plug-in libraries and data/ (app.so, flutter_assets/,
# icudtl.dat) after each build; a target built into ${VEMBRA_RUNTIME_DIR} has them already.
function(standin_stage_runtime target)
  add_dependencies(${target} flutter_runtime standin_app ${VEMBRA_PLUGIN_LIBRARIES})
  get_target_property(output_dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(output_dir STREQUAL VEMBRA_RUNTIME_DIR)
    return()
  endif()
  set(files $<TARGET_FILE:flutter_windows>)
  foreach(plugin IN LISTS VEMBRA_PLUGIN_LIBRARIES)
    list(APPEND files $<TARGET_FILE:${plugin}>)
  endforeach()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${files} $<TARGET_FILE_DIR:${target}>
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${VEMBRA_RUNTIME_DIR}/data
            $<TARGET_FILE_DIR:${target}>/data
    VERBATIM)
endfunction()
