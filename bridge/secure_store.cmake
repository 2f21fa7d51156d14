# Tests of the secure-store token reader (the library vembra_secure_store is defined in
# CMakeLists.txt) and the test tool that writes protected store files.

# These tests make their store files with DPAPI and put one at the default path, so they
# run in a Wine prefix of their own: nothing else in the build writes there, and they never
# touch a store that another test keeps in the build's main prefix.
set(SECURE_STORE_TEST_PREFIX ${CMAKE_BINARY_DIR}/wineprefix-securestore)

# Writes its standard input, protected for the current user, to the file named by its argument.
add_executable(secure_store_fixture_writer tests/secure_store_fixture_writer.cpp)
target_link_libraries(secure_store_fixture_writer PRIVATE crypt32)
target_link_options(secure_store_fixture_writer PRIVATE -municode)

add_executable(secure_store_tests
  tests/secure_store_test.cpp
  tests/json_text_reader_test.cpp)
target_link_libraries(secure_store_tests PRIVATE vembra_secure_store GTest::gtest_main GTest::gmock)
gtest_discover_tests(secure_store_tests
  DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
  PROPERTIES TIMEOUT 120 LABELS "bridge;securestore"
    ENVIRONMENT "WINE_RUN_PREFIX=${SECURE_STORE_TEST_PREFIX}"
    # The cases share the default store path of that prefix.
    RESOURCE_LOCK securestore_default_path)
