# Shared build rules: the warning target and the "one static library per folder" helper.

add_library(postloom_warnings INTERFACE)
target_compile_options(postloom_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(POSTLOOM_WERROR)
  target_compile_options(postloom_warnings INTERFACE -Werror)
endif()
target_compile_definitions(postloom_warnings INTERFACE
  _GLIBCXX_ASSERTIONS
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_USE_QSTRINGBUILDER
  POSTLOOM_VERSION="${PROJECT_VERSION}")

# postloom_library(<target> <folder> [EXCLUDE <subfolder or file>...] LINKS <deps>...)
# Every .cpp/.h below <folder> belongs to the library, so adding a file needs no edit here.
function(postloom_library target folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.qrc")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${folder}/${ex}(/|$)")
  endforeach()
  list(FILTER sources INCLUDE REGEX "\\.(cpp|h|qrc)$")
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(NOT compiled)
    # A folder whose code is still to come: keep its place in the link graph.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${ARG_LINKS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${target} PUBLIC ${ARG_LINKS} PRIVATE postloom_warnings)
endfunction()
