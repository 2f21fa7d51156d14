# The one version of Vembra Notes, from the project's own version (major.minor.patch.build):
# both programs' version resources and the installer package take it from here.
set(VEMBRA_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(VEMBRA_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(VEMBRA_VERSION_PATCH ${PROJECT_VERSION_PATCH})
set(VEMBRA_VERSION_BUILD ${PROJECT_VERSION_TWEAK})
# Each field of a version resource holds 16 bits.
foreach(field MAJOR MINOR PATCH BUILD)
  if(NOT VEMBRA_VERSION_${field} MATCHES "^[0-9]+$" OR VEMBRA_VERSION_${field} GREATER 65535)
    message(FATAL_ERROR "project version '${PROJECT_VERSION}': give four numbers of at most 65535")
  endif()
endforeach()
# As people read it, and as the package names carry it: "1.0.1+3035".
set(VEMBRA_VERSION_TEXT
    "${VEMBRA_VERSION_MAJOR}.${VEMBRA_VERSION_MINOR}.${VEMBRA_VERSION_PATCH}+${VEMBRA_VERSION_BUILD}")
# The secure store lives under these two folders of the roaming profile, so every program
# and the package must carry the same two words.
set(VEMBRA_COMPANY_NAME "Pellumar LLC")
set(VEMBRA_PRODUCT_NAME "Vembra Notes")

set(VEMBRA_VERSION_HEADER ${CMAKE_BINARY_DIR}/generated/vembra_version.h)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vembra_version.h.in ${VEMBRA_VERSION_HEADER} @ONLY)
add_library(vembra_version INTERFACE)
target_include_directories(vembra_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
