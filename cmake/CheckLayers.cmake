# The layer rules, checked on the sources of every library (see postloom_check_layers):
# - an include of a project header, written "…" or <…>, names a header of the library itself
#   or of a library it links (directly or through them), never of a library above it;
# - SQL runs in storage alone: no file outside src/storage/ (and the SQLite helper in
#   sdk/Helper, which storage runs it through) calls SQLiteHelper or sqlite3, or holds the
#   text of a statement (a string literal that begins one, written as the program writes its
#   statements: keywords in capitals).
# Included by postloom_check_layers() at configure time; run again by the build whenever a
# source changes (cmake -DPOSTLOOM_LAYERS_DATA=<file> -P CheckLayers.cmake), so an edit
# cannot slip past it. A broken rule fails with the file, the line and what it breaks.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()
if(POSTLOOM_LAYERS_DATA)
  include("${POSTLOOM_LAYERS_DATA}")
endif()

# A string literal that opens with a statement's first words (a statement is written from its
# first word on, and text such as a PEM header's "-----BEGIN CERTIFICATE-----" is not one).
set(_sql_statement
  "\"[ \t]*(SELECT |INSERT INTO|INSERT OR |REPLACE INTO|UPDATE [A-Za-z_\"]+ SET|DELETE FROM|CREATE (TABLE|INDEX|UNIQUE|TRIGGER|VIEW|VIRTUAL)|DROP (TABLE|INDEX|TRIGGER|VIEW)|ALTER TABLE|PRAGMA |BEGIN( |\")|COMMIT( |;|\")|ROLLBACK( |;|\")|SAVEPOINT |RELEASE SAVEPOINT|VACUUM|ATTACH |DETACH )")
set(_sql_call "(SQLiteHelper::|sqlite3_|#include[ \t]*[<\"]sqlite3\\.h[>\"])")

set(_layer_faults "")
foreach(lib IN LISTS POSTLOOM_LAYERS_LIBRARIES)
  foreach(source IN LISTS POSTLOOM_LAYERS_SOURCES_${lib})
    if(NOT source MATCHES "\\.(cpp|h)$")
      continue()
    endif()
    file(RELATIVE_PATH shown "${POSTLOOM_LAYERS_ROOT}" "${source}")
    # One list element per line, numbered as an editor numbers them: the characters a CMake
    # list would split at, group by or escape with (; [ ] \) are set aside first.
    file(READ "${source}" text)
    string(REPLACE "\\" "<backslash>" text "${text}")
    string(REPLACE ";" "<semicolon>" text "${text}")
    string(REPLACE "[" "<open>" text "${text}")
    string(REPLACE "]" "<close>" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(sql_allowed FALSE)
    if(shown MATCHES "^src/storage/" OR shown MATCHES "^src/sdk/Helper/SQLiteHelper\\.(h|cpp)$")
      set(sql_allowed TRUE)
    endif()
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
        set(bracket "${CMAKE_MATCH_1}")
        set(header "${CMAKE_MATCH_2}")
        # <…> names a project header only when the header is one under src/.
        if(bracket STREQUAL "\"" OR EXISTS "${POSTLOOM_LAYERS_ROOT}/src/${header}")
          set(owner "")
          set(best -1)
          foreach(candidate IN LISTS POSTLOOM_LAYERS_LIBRARIES)
            set(folder "${POSTLOOM_LAYERS_FOLDER_${candidate}}")
            string(LENGTH "${folder}" length)
            string(FIND "${header}" "${folder}/" at)
            if(length GREATER best AND at EQUAL 0)
              set(owner ${candidate})
              set(best ${length})
            endif()
          endforeach()
          if(owner AND NOT owner IN_LIST POSTLOOM_LAYERS_REACH_${lib})
            string(APPEND _layer_faults "${shown}:${number} (${lib}) includes ${header} of ${owner}, which ${lib} "
                                        "does not link: an arrow running up the layers\n")
          endif()
        endif()
      endif()
      if(NOT sql_allowed)
        if(line MATCHES "${_sql_call}")
          string(APPEND _layer_faults "${shown}:${number} (${lib}) uses ${CMAKE_MATCH_1} outside src/storage/: "
                                      "the database is storage's, call a storage function\n")
        elseif(line MATCHES "${_sql_statement}")
          string(APPEND _layer_faults "${shown}:${number} (${lib}) holds SQL (${CMAKE_MATCH_1}) outside src/storage/: "
                                      "statements belong to storage\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(_layer_faults)
  message(FATAL_ERROR "The layer check failed:\n${_layer_faults}")
endif()
