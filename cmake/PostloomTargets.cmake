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
  # Remembered for postloom_check_layers().
  set_property(GLOBAL APPEND PROPERTY POSTLOOM_LIBRARIES ${target})
  set_property(GLOBAL PROPERTY POSTLOOM_FOLDER_${target} "${folder}")
  set_property(GLOBAL PROPERTY POSTLOOM_LINKS_${target} "${ARG_LINKS}")
  set_property(GLOBAL PROPERTY POSTLOOM_SOURCES_${target} "${sources}")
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

# postloom_check_layers(): the arrows of the link graph, checked on the sources. A library may
# include the headers of itself and of the libraries it links (directly or through them), never
# of a library above it, whether the include is written "…" or <…>; and only storage issues SQL.
# A header belongs to the library whose folder is the longest prefix of its path. The rules are
# cmake/CheckLayers.cmake: configuring fails and names the line otherwise, and so does the build
# (target postloom_layers) when an edited source breaks one.
function(postloom_check_layers)
  get_property(libraries GLOBAL PROPERTY POSTLOOM_LIBRARIES)
  set(data "set(POSTLOOM_LAYERS_ROOT \"${PROJECT_SOURCE_DIR}\")\n")
  string(APPEND data "set(POSTLOOM_LAYERS_LIBRARIES \"${libraries}\")\n")
  set(all_sources "")
  foreach(lib IN LISTS libraries)
    get_property(folder GLOBAL PROPERTY POSTLOOM_FOLDER_${lib})
    get_property(sources GLOBAL PROPERTY POSTLOOM_SOURCES_${lib})
    # What `lib` may reach: itself and its transitive postloom links.
    set(reach ${lib})
    set(todo ${lib})
    while(todo)
      list(POP_FRONT todo current)
      get_property(links GLOBAL PROPERTY POSTLOOM_LINKS_${current})
      foreach(link IN LISTS links)
        if(link IN_LIST libraries AND NOT link IN_LIST reach)
          list(APPEND reach ${link})
          list(APPEND todo ${link})
        endif()
      endforeach()
    endwhile()
    string(APPEND data "set(POSTLOOM_LAYERS_FOLDER_${lib} \"${folder}\")\n")
    string(APPEND data "set(POSTLOOM_LAYERS_REACH_${lib} \"${reach}\")\n")
    string(APPEND data "set(POSTLOOM_LAYERS_SOURCES_${lib} \"${sources}\")\n")
    list(APPEND all_sources ${sources})
  endforeach()
  set(data_file "${CMAKE_BINARY_DIR}/postloom_layers.cmake")
  file(CONFIGURE OUTPUT "${data_file}" CONTENT "${data}" @ONLY)
  set(POSTLOOM_LAYERS_DATA "${data_file}")
  include("${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake")
  set(stamp "${CMAKE_BINARY_DIR}/postloom_layers.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" "-DPOSTLOOM_LAYERS_DATA=${data_file}" -P "${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS ${all_sources} "${data_file}" "${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake"
    COMMENT "Checking the layers (includes, SQL outside storage)"
    VERBATIM)
  add_custom_target(postloom_layers ALL DEPENDS "${stamp}")
endfunction()
