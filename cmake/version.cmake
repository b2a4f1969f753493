# Writes OUTPUT, a header holding the project's VERSION and, in a git
# checkout, the revision it was built from ("modified" when the work tree
# differs from it; empty outside a checkout). Run at every build; the header
# is rewritten only when its text changes, so that nothing is rebuilt for nothing.
set(_revision_text "")
if(GIT_EXECUTABLE AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
    OUTPUT_VARIABLE _revision OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _failed ERROR_QUIET)
  if(NOT _failed AND _revision)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" diff --quiet HEAD --
      RESULT_VARIABLE _modified ERROR_QUIET)
    if(_modified)
      string(APPEND _revision ", modified")
    endif()
    set(_revision_text "${_revision}")
  endif()
endif()
set(_text "// Made by cmake/version.cmake at build time.
#pragma once
#include <string_view>
namespace talpo {
inline constexpr std::string_view version_number = \"${VERSION}\";
inline constexpr std::string_view build_revision = \"${_revision_text}\";
}
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" _old)
endif()
if(NOT _old STREQUAL _text)
  file(WRITE "${OUTPUT}" "${_text}")
endif()
