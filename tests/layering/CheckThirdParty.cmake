# Compiles a probe that includes every header of HEADERS ('|'-separated) with the include path DIRS
# ('|'-separated), whose first directory (REFUSED) holds stand-ins of the third-party headers that
# stay inside their layer: a header of ours that includes one, directly or not, fails the probe.
string(REPLACE "|" ";" dirs "${DIRS}")
string(REPLACE "|" ";" headers "${HEADERS}")
set(flags "-I${REFUSED}")
foreach(dir IN LISTS dirs)
  list(APPEND flags "-I${dir}")
endforeach()
set(text "")
foreach(header IN LISTS headers)
  string(APPEND text "#include \"${header}\"\n")
endforeach()
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/third_party.cpp" "${text}")
execute_process(COMMAND "${COMPILER}" -std=c++17 -fsyntax-only ${flags} "${WORK}/third_party.cpp"
                RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a header of ours reaches a third-party header that must stay inside its layer:\n${errors}")
endif()
