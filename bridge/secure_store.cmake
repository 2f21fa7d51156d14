# Tests of the secure-store token reader (the library vembra_secure_store is defined in
# CMakeLists.txt) and the test tool that writes protected store files.

# These tests make their store files with DPAPI and put one at the default path, so they
# run in a Wine prefix of their own: nothing else in the build writes there, and they never
# touch a store that another test keeps in the build's main prefix.
set(SECURE_STORE_TEST_PREFIX ${CMAKE_BINARY_DIR}/wineprefix-securestore)

# Writes its standard input, protected for the current user, to the file named by its argument.
add_executable(secure_store_fixture_writer tests/secure_store_fixture_writer.cpp)
target_link_libraries(secure_store_fixture_writer PRIVATE vembra_win32 crypt32)
target_link_options(secure_store_fixture_writer PRIVATE -municode)

add_executable(secure_store_tests tests/secure_store_test.cpp)
target_link_libraries(secure_store_tests PRIVATE vembra_secure_store GTest::gtest_main GTest::gmock)
# One ctest entry for the whole program: one Wine start in the prefix instead of one per case,
# under a wineserver that ends with the test.
add_test(NAME secure_store_tests
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/support/own_wineserver.py
          --prefix ${SECURE_STORE_TEST_PREFIX} -- ${WINE_RUN} $<TARGET_FILE:secure_store_tests>)
set_tests_properties(secure_store_tests PROPERTIES LABELS bridge TIMEOUT 120)

# The real vembra_mcp.exe reading its token from stores made by the fixture writer, in the
# same prefix; one of them sits at the default path, which the unit tests also use.
add_test(NAME secure_store_process_tests
  COMMAND ${VEMBRA_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/secure_store_process_test.py
          --exe $<TARGET_FILE:vembra_mcp> --writer $<TARGET_FILE:secure_store_fixture_writer>
          --wine-run ${WINE_RUN} --prefix ${SECURE_STORE_TEST_PREFIX})
set_tests_properties(secure_store_process_tests PROPERTIES LABELS bridge TIMEOUT 180
  RESOURCE_LOCK securestore_default_path)
set_tests_properties(secure_store_tests PROPERTIES RESOURCE_LOCK securestore_default_path)
