# Warning levels, per target:
#   the programs and the code they link (vembra_product_code): the highest level, and every
#     warning is an error;
#   everything else compiled from this tree (stand-ins, tests, test tools, benchmarks):
#     -Wall -Wextra, reported but not fatal;
#   third-party code (GoogleTest, the wrapper of a platform folder that was not built here):
#     its own flags only.
# The flags are those of GCC and clang; with another compiler no target gets any.
if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  set(VEMBRA_PRODUCT_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Werror)
  set(VEMBRA_TREE_WARNINGS -Wall -Wextra)
else()
  set(VEMBRA_PRODUCT_WARNINGS "")
  set(VEMBRA_TREE_WARNINGS "")
endif()

# vembra_product_code(<target>...): built at the product's warning level.
function(vembra_product_code)
  foreach(target IN LISTS ARGN)
    set_property(TARGET ${target} PROPERTY VEMBRA_WARNING_LEVEL product)
    target_compile_options(${target} PRIVATE
      "$<$<COMPILE_LANGUAGE:C,CXX>:${VEMBRA_PRODUCT_WARNINGS}>")
  endforeach()
endfunction()

# vembra_third_party_code(<target>...): left at its own flags.
function(vembra_third_party_code)
  set_property(TARGET ${ARGN} PROPERTY VEMBRA_WARNING_LEVEL third_party)
endfunction()

# Called once, at the end of the top-level list: every target compiled from this tree that has
# no level yet gets the tree's, so that a new test or stand-in needs no line of its own.
function(vembra_apply_tree_warnings directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(level ${target} VEMBRA_WARNING_LEVEL)
    if(NOT level AND type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      set_property(TARGET ${target} PROPERTY VEMBRA_WARNING_LEVEL tree)
      target_compile_options(${target} PRIVATE
        "$<$<COMPILE_LANGUAGE:C,CXX>:${VEMBRA_TREE_WARNINGS}>")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${subdirectory}" NORMALIZE in_tree)
    if(in_tree)  # GoogleTest's folder is not
      vembra_apply_tree_warnings(${subdirectory})
    endif()
  endforeach()
endfunction()
