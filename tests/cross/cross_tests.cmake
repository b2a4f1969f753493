# End-to-end comparisons of a cross build (or another native one) with the
# native release build: the same answers must give the same bytes on standard
# output and in every file. The cross
# presets load this file right after the project is declared; the tests run the
# program under the build's emulator (CMAKE_CROSSCOMPILING_EMULATOR), or as it
# is where the machine runs it (32-bit x86 Linux on x86-64).

# A static program links the static archives of its libraries (MPFR and GMP
# for the tests); the platform's default prefers shared ones.
if(CMAKE_EXE_LINKER_FLAGS MATCHES "(^| )-static( |$)")
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
endif()

# A native build compares only when given a reference: the build with the
# two-halves 128-bit type does.
if(NOT CMAKE_CROSSCOMPILING AND NOT TALPO_REFERENCE_DIR)
  return()
endif()

enable_testing()

set(TALPO_REFERENCE_DIR "" CACHE PATH "Native build tree whose talpo is the reference")
if(NOT TALPO_REFERENCE_DIR)
  message(FATAL_ERROR "The cross comparisons need TALPO_REFERENCE_DIR, a native build tree")
endif()

set(_cross_dir ${CMAKE_CURRENT_LIST_DIR})
set(_cross_work ${CMAKE_BINARY_DIR}/cross)
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " _cross_runner)

add_test(NAME cross.reference
  COMMAND bash ${_cross_dir}/reference.sh ${CMAKE_SOURCE_DIR} ${TALPO_REFERENCE_DIR} ${_cross_work}/reference-talpo)
set_tests_properties(cross.reference PROPERTIES FIXTURES_SETUP cross_reference LABELS cross)

set(_cross_env
  "TALPO_REFERENCE_BIN=${_cross_work}/reference-talpo"
  "TALPO_BIN=$<TARGET_FILE:talpo>"
  "TALPO_RUNNER=${_cross_runner}")
set(_cross_fixtures cross_reference)

if(WIN32)
  # A second program that holds the output file open without sharing.
  add_executable(talpo-hold-file ${_cross_dir}/hold_file.cpp)
  # Changes the environment of the program it starts, where Wine lets no
  # variable named like "TALPO.OUT" or "-3" in from outside.
  add_executable(talpo-with-environment ${_cross_dir}/with_environment.cpp)
  # Hands the answers over on a pipe of Windows' own, which ends in a broken pipe.
  add_executable(talpo-through-windows-pipe ${_cross_dir}/through_windows_pipe.cpp)
  foreach(_side_program IN ITEMS talpo-hold-file talpo-with-environment talpo-through-windows-pipe)
    target_compile_options(${_side_program} PRIVATE -Wall -Wextra)
  endforeach()

  set(_cross_prefix ${_cross_work}/wine-prefix)
  add_test(NAME cross.wine_start COMMAND bash ${_cross_dir}/wine_prefix.sh start ${_cross_prefix})
  add_test(NAME cross.wine_stop COMMAND bash ${_cross_dir}/wine_prefix.sh stop ${_cross_prefix})
  set_tests_properties(cross.wine_start PROPERTIES FIXTURES_SETUP cross_wine LABELS cross)
  set_tests_properties(cross.wine_stop PROPERTIES FIXTURES_CLEANUP cross_wine LABELS cross)
  list(APPEND _cross_fixtures cross_wine)
  list(APPEND _cross_env
    "TALPO_TARGET_SYSTEM=windows"
    "TALPO_HOLDER=$<TARGET_FILE:talpo-hold-file>"
    "TALPO_WITH_ENVIRONMENT=$<TARGET_FILE:talpo-with-environment>"
    "TALPO_THROUGH_WINDOWS_PIPE=$<TARGET_FILE:talpo-through-windows-pipe>"
    "WINEPREFIX=${_cross_prefix}"
    "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=mscoree,mshtml=")
endif()

set(_cross_system)
if(WIN32)
  set(_cross_system windows)
endif()
execute_process(COMMAND bash ${_cross_dir}/compare.sh --list ${_cross_system}
  OUTPUT_VARIABLE _cross_cases OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" _cross_cases "${_cross_cases}")
foreach(_case IN LISTS _cross_cases)
  add_test(NAME cross.${_case} COMMAND bash ${_cross_dir}/compare.sh ${_case})
  set_tests_properties(cross.${_case} PROPERTIES
    ENVIRONMENT "${_cross_env}"
    FIXTURES_REQUIRED "${_cross_fixtures}"
    LABELS cross
    TIMEOUT 300)
endforeach()

if(WIN32)
  # Faults that end the run with a report reach it through the platform's own
  # fault handling, and the run still ends in order.
  add_executable(talpo-fault-probe ${_cross_dir}/fault_probe.cpp)
  target_link_libraries(talpo-fault-probe PRIVATE talpo_textio)
  target_include_directories(talpo-fault-probe PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # Declared before the project's own settings are made: they are given here.
  target_compile_features(talpo-fault-probe PRIVATE cxx_std_20)
  target_compile_options(talpo-fault-probe PRIVATE -Wall -Wextra)
  foreach(_fault IN ITEMS access:CP-01 illegal:CP-01 divide:KO-01 zero-by-zero:KO-01 overflow:KO-02
                          integer-divide:KO-04 to-integer:KO-06 square-root:LI-03)
    string(REPLACE ":" ";" _fault "${_fault}")
    list(GET _fault 0 _mode)
    list(GET _fault 1 _code)
    add_test(NAME cross.fault_${_mode}
      COMMAND bash ${_cross_dir}/fault.sh $<TARGET_FILE:talpo-fault-probe> ${_mode} ${_code})
    set_tests_properties(cross.fault_${_mode} PROPERTIES
      ENVIRONMENT "${_cross_env}"
      FIXTURES_REQUIRED cross_wine
      LABELS cross
      TIMEOUT 120)
  endforeach()
endif()
