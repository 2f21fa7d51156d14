# Libraries from Debian's packages, made visible to the cross compiler one by one
# (it must never search the Linux /usr/include as a whole).
set(VEMBRA_DEPS_DIR ${CMAKE_SOURCE_DIR}/.deps CACHE PATH "Dependencies fetched by scripts/setup.sh")
set(THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${THIRD_PARTY_INCLUDE})

# nlohmann/json (nlohmann-json3-dev), header only.
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann-json3-dev is missing: run scripts/setup.sh")
endif()
file(CREATE_LINK /usr/include/nlohmann ${THIRD_PARTY_INCLUDE}/nlohmann SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${THIRD_PARTY_INCLUDE})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

# cpp-httplib: Debian's -dev package ships only a split header for its Linux library,
# so setup.sh unpacks the single-header form from Debian's source package.
set(HTTPLIB_HEADER ${VEMBRA_DEPS_DIR}/cpp-httplib/httplib.h)
if(NOT EXISTS ${HTTPLIB_HEADER})
  message(FATAL_ERROR "cpp-httplib source is missing: run scripts/setup.sh")
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/third_party/httplib)
file(CREATE_LINK ${HTTPLIB_HEADER} ${CMAKE_BINARY_DIR}/third_party/httplib/httplib.h SYMBOLIC)
add_library(httplib INTERFACE)
target_include_directories(httplib SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/third_party/httplib)
target_link_libraries(httplib INTERFACE ws2_32)
# Tests open dozens of connections to the stand-ins' servers at once; under Wine, those beyond
# the library's own listen backlog of 5 are reset. Set for every user alike, as the header's
# inline code must be the same in each of them.
target_compile_definitions(httplib INTERFACE CPPHTTPLIB_LISTEN_BACKLOG=128)
add_library(httplib::httplib ALIAS httplib)

# GoogleTest (googletest), built from its sources with the cross compiler.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# Lists a GoogleTest program's cases for ctest, under Wine, just before they run. Parameterised
# cases keep the names their name generators give them (no dump of the parameter's bytes).
function(vembra_discover_gtests target)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES ${ARGN})
endfunction()

# A GoogleTest program whose cases ctest lists under Wine just before it runs them.
function(vembra_add_gtest target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE GTest::gtest_main GTest::gmock ${ARG_LIBS})
  set(props TIMEOUT 120)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  vembra_discover_gtests(${target} PROPERTIES ${props})
endfunction()
