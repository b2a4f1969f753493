# Runs make_exp2m1_tables into OUTPUT, then with MODE=check compares OUTPUT
# byte for byte with the committed HEADER, or with MODE=write copies it there.
# RUNNER, possibly empty, is the command ("|" between its words) that runs
# the generator (a cross build's emulator).
set(_remake "cmake --preset test && cmake --build --preset test --target regenerate_exp2m1_tables")
string(REPLACE "|" ";" _runner "${RUNNER}")

execute_process(COMMAND ${_runner} ${GENERATOR}
  OUTPUT_FILE ${OUTPUT}
  RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed (${_result}); ${HEADER} is unchanged")
endif()

if(MODE STREQUAL "write")
  file(COPY_FILE ${OUTPUT} ${HEADER} ONLY_IF_DIFFERENT)
  message(STATUS "${HEADER} is what tools/make_exp2m1_tables.cpp prints")
elseif(MODE STREQUAL "check")
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${HEADER} ${OUTPUT}
    RESULT_VARIABLE _differ)
  if(NOT _differ EQUAL 0)
    find_program(_diff diff)
    if(_diff)
      execute_process(COMMAND ${_diff} -u ${HEADER} ${OUTPUT})
    endif()
    message(FATAL_ERROR
      "src/extended/exp2m1_tables.h is not what tools/make_exp2m1_tables.cpp prints "
      "(the printed text is ${OUTPUT}). The header is not to be edited by hand: "
      "remake it from the top of the source tree with\n  ${_remake}")
  endif()
  message(STATUS "src/extended/exp2m1_tables.h is what tools/make_exp2m1_tables.cpp prints")
else()
  message(FATAL_ERROR "MODE must be check or write, not '${MODE}'")
endif()
