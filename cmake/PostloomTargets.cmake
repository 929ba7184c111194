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

# postloom_check_layers(): the arrows of the link graph, checked on the headers. A library may
# include the headers of itself and of the libraries it links (directly or through them), never
# of a library above it; configuring fails and names the include otherwise. A header belongs to
# the library whose folder is the longest prefix of its path.
function(postloom_check_layers)
  get_property(libraries GLOBAL PROPERTY POSTLOOM_LIBRARIES)
  foreach(lib IN LISTS libraries)
    get_property(folder_${lib} GLOBAL PROPERTY POSTLOOM_FOLDER_${lib})
  endforeach()
  foreach(lib IN LISTS libraries)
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
    get_property(sources GLOBAL PROPERTY POSTLOOM_SOURCES_${lib})
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.(cpp|h)$")
        continue()
      endif()
      file(STRINGS "${source}" includes REGEX "^#include \"[^\"]+\"")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
        set(owner "")
        set(best -1)
        foreach(candidate IN LISTS libraries)
          string(LENGTH "${folder_${candidate}}" length)
          if(length GREATER best AND header MATCHES "^${folder_${candidate}}/")
            set(owner ${candidate})
            set(best ${length})
          endif()
        endforeach()
        if(owner AND NOT owner IN_LIST reach)
          file(RELATIVE_PATH shown "${PROJECT_SOURCE_DIR}" "${source}")
          message(FATAL_ERROR "${shown} (${lib}) includes ${header} of ${owner}, which ${lib} does not link: "
                              "an arrow running up the layers")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
