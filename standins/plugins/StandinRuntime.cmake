# standin_stage_runtime(<target>): after <target> is built, its folder holds what the
# stand-in platform needs at run time: flutter_windows.dll, the thirteen plug-in libraries
# and data/ (app.so, flutter_assets/, icudtl.dat).
function(standin_stage_runtime target)
  get_property(plugins GLOBAL PROPERTY STANDIN_PLUGIN_TARGETS)
  add_dependencies(${target} flutter_windows standin_app ${plugins})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${STANDIN_RUNTIME_DIR} $<TARGET_FILE_DIR:${target}>
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:flutter_windows>
            $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
