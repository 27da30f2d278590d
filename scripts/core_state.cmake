# Fails when a core library holds a mutable variable of its own: a job's
# state belongs to the job object, so that jobs run side by side in one
# process. Run by ctest after the build:
#   cmake -DNM=<nm> -DLIBRARIES=<lib.a;...> -P core_state.cmake
#
# Mutable means an object in a writable data section (.data, .bss, their
# thread-local forms), not the relocated read-only tables (.data.rel.ro).
# Allowed: the flag the SIGTERM handler sets (a signal reaches nothing
# else) and function-local statics that hold a fact of the process found
# once (processor features, the thread count). Names the compiler and the
# sanitizers make themselves (DW.ref., __..., .L...) are not the code's.
if(NOT NM OR NOT LIBRARIES)
  message(FATAL_ERROR "NM and LIBRARIES must be set")
endif()
set(kAllowed
  "^\\(anonymous namespace\\)::sigtermRequested$"
  "\\(\\)::(available|supported|best|threads)$"
  "^(DW\\.ref\\.|__|\\.)")
set(found "")
foreach(lib IN LISTS LIBRARIES)
  execute_process(COMMAND ${NM} -C --defined-only --format=sysv ${lib}
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${lib}")
  endif()
  string(REPLACE ";" "," out "${out}")
  string(REPLACE "\n" ";" lines "${out}")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "\\|[ \t]*(\\.data|\\.bss|\\.tdata|\\.tbss)(\\.[^|]*)?[ \t]*$" section "${line}")
    if(NOT section OR section MATCHES "\\.data\\.rel\\.ro")
      continue()
    endif()
    string(REGEX REPLACE "\\|.*" "" name "${line}")
    string(STRIP "${name}" name)
    string(REGEX REPLACE "^guard variable for " "" name "${name}")
    set(ok FALSE)
    foreach(pattern IN LISTS kAllowed)
      if(name MATCHES "${pattern}")
        set(ok TRUE)
      endif()
    endforeach()
    if(NOT ok)
      get_filename_component(libname "${lib}" NAME)
      list(APPEND found "${libname}: ${name}")
    endif()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "Mutable state outside the job object:\n  ${text}")
endif()
list(LENGTH LIBRARIES count)
message(STATUS "${count} core libraries hold no mutable state of their own")
