# Writes OUTPUT, a header holding what --version shows: the project's VERSION,
# in a git checkout the revision it was built from ("modified" when the work
# tree differs from it), each on a line of its own, then the licence. Run at
# every build; the header is rewritten only when its text changes, so that
# nothing is rebuilt for nothing.
set(_shown "talpo ${VERSION}\\n")
if(GIT_EXECUTABLE AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
    OUTPUT_VARIABLE _revision OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _failed ERROR_QUIET)
  if(NOT _failed AND _revision)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" diff --quiet HEAD --
      RESULT_VARIABLE _modified ERROR_QUIET)
    if(_modified)
      string(APPEND _revision ", modified")
    endif()
    string(APPEND _shown "git ${_revision}\\n")
  endif()
endif()
string(APPEND _shown "License: MIT <https://opensource.org/licenses/MIT>\\n")
set(_text "// Made by cmake/version.cmake at build time.
#pragma once
#include <string_view>
namespace talpo {
inline constexpr std::string_view version_line = \"${_shown}\";
}
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" _old)
endif()
if(NOT _old STREQUAL _text)
  file(WRITE "${OUTPUT}" "${_text}")
endif()
