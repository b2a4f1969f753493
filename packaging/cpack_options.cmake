# Read by cpack before each package. The package's times are those of the
# last commit unless SOURCE_DATE_EPOCH is set already, so that two builds of
# one commit give the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_TALPO_GIT AND EXISTS "${CPACK_TALPO_SOURCE_DIR}/.git")
  execute_process(COMMAND "${CPACK_TALPO_GIT}" -C "${CPACK_TALPO_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE _epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(_epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${_epoch}")
  endif()
endif()
