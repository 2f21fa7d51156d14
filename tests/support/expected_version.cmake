# vembra_expect_version(<target>): hands a version test the product's version as the root
# CMakeLists.txt spells it ("major.minor.patch.build"), as VEMBRA_EXPECTED_VERSION. Read from the
# file's text by a pattern of its own, apart from the project's variables and the generated
# header that the resource scripts use, so that a wrong version in the programs is caught.
function(vembra_expect_version target)
  set(root_file ${CMAKE_SOURCE_DIR}/CMakeLists.txt)
  file(READ ${root_file} root_text)
  string(REGEX MATCH "project\\([^)]*[ \t\r\n]VERSION[ \t\r\n]+([0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+)[ \t\r\n)]"
         found "${root_text}")
  if(NOT found)
    message(FATAL_ERROR "${root_file}: no version of four numbers in its project() call")
  endif()
  target_compile_definitions(${target} PRIVATE VEMBRA_EXPECTED_VERSION="${CMAKE_MATCH_1}")
endfunction()
