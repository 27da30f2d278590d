# Fails when a file includes a header of a folder at its own level or above
# it. Run by ctest: cmake -DSOURCE_DIR=<source tree> -P include_direction.cmake
#
# Levels, lowest first; a folder may include its own headers and those of
# any lower level, never a folder of its own level or above:
#   base < src_header (rc reader) < settings < page < color, command
#   < halftone, jpeg < job < frontend, tools, unprint < cups, papp
#   < fuzz, bench, tests
# Tests and test support are held to the folder they live in.
set(kLevels
  "base=0" "src_header=1" "settings=2" "page=3" "color=4" "command=4"
  "halftone=5" "jpeg=5" "job=6" "frontend=7" "tools=7" "unprint=7"
  "cups=8" "papp=8" "fuzz=9" "bench=9" "tests=9")

function(level_of folder out)
  set(level "")
  foreach(pair IN LISTS kLevels)
    string(REPLACE "=" ";" kv "${pair}")
    list(GET kv 0 name)
    list(GET kv 1 value)
    if(name STREQUAL folder)
      set(level ${value})
    endif()
  endforeach()
  set(${out} "${level}" PARENT_SCOPE)
endfunction()

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(violations "")
set(scanned 0)
foreach(pair IN LISTS kLevels)
  string(REPLACE "=" ";" kv "${pair}")
  list(GET kv 0 folder)
  list(GET kv 1 level)
  file(GLOB_RECURSE files LIST_DIRECTORIES false
       "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.inc")
  foreach(path IN LISTS files)
    math(EXPR scanned "${scanned} + 1")
    file(STRINGS "${path}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    file(RELATIVE_PATH rel "${SOURCE_DIR}" "${path}")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
      if(NOT header MATCHES "/")
        continue()  # a header beside the file, or a system header in quotes
      endif()
      string(REGEX REPLACE "/.*" "" target "${header}")
      if(target STREQUAL folder)
        continue()
      endif()
      level_of("${target}" targetLevel)
      if(targetLevel STREQUAL "")
        continue()  # not a folder of the project
      endif()
      if(NOT targetLevel LESS level)
        list(APPEND violations "${rel}: ${folder} (level ${level}) includes ${header} (${target}, level ${targetLevel})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(scanned EQUAL 0)
  message(FATAL_ERROR "no source files found under ${SOURCE_DIR}")
endif()
list(LENGTH violations count)
if(count GREATER 0)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "${count} include(s) run sideways or upward:\n  ${text}")
endif()
message(STATUS "include direction: ${scanned} files, every include runs downward")
