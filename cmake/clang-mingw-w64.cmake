# The second compiler: Debian's clang 14 building 64-bit Windows programs on the same
# mingw-w64 runtime as cmake/mingw-w64.cmake, with GCC's libstdc++ (POSIX thread model) and
# lld. It builds the programs only (VEMBRA_STANDINS=OFF), to check them with another compiler.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-target.cmake)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${MINGW_TRIPLE})

# clang does not find Debian's mingw-w64 GCC on its own: its libstdc++ headers and libraries
# are named here. The folder carries the thread model in its name (12-posix).
file(GLOB mingw_gcc_dirs LIST_DIRECTORIES true /usr/lib/gcc/${MINGW_TRIPLE}/*-posix)
list(SORT mingw_gcc_dirs COMPARE NATURAL ORDER DESCENDING)
list(GET mingw_gcc_dirs 0 mingw_gcc_dir)
if(NOT IS_DIRECTORY "${mingw_gcc_dir}/include/c++")
  message(FATAL_ERROR "No mingw-w64 GCC (POSIX threads) under /usr/lib/gcc/${MINGW_TRIPLE}: "
                      "run scripts/setup.sh")
endif()
set(libstdcxx ${mingw_gcc_dir}/include/c++)
set(CMAKE_CXX_FLAGS_INIT
    "-isystem ${libstdcxx} -isystem ${libstdcxx}/${MINGW_TRIPLE} -isystem ${libstdcxx}/backward")

# As the GCC build: no mingw runtime DLL beside the programs. libstdc++'s threads stand on
# winpthreads, which GCC's driver links and clang's only with -pthread.
set(link_flags "-static -pthread -fuse-ld=lld -L${mingw_gcc_dir}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${link_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${link_flags}")
