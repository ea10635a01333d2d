# Fails unless the shared library's dynamic symbol table defines exactly the planner's ten
# C exports. Run as: cmake -DNM=<nm> -DLIB=<libcorvane.so> -P check_exports.cmake
set(expected AddArcSeg AddLineSeg AddPathPoints ClearSegList InitPath SetFeedrate SetOrigin
             SetPathParams SetPathParams2 SetTangentTolerance)
execute_process(COMMAND ${NM} -D --defined-only ${LIB}
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIB}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(found)
foreach(line IN LISTS lines)
  string(REGEX REPLACE ".* " "" name "${line}")
  list(APPEND found ${name})
endforeach()
list(SORT found)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exports differ\n  expected: ${expected}\n  found:    ${found}")
endif()
