# Writes OUTPUT, the Debian changelog of the package compressed with gzip -9n,
# from CHANGELOG (the project's CHANGELOG.md): one entry per version heading
# "## VERSION (YYYY-MM-DD)", one "*" item per "- " item. The newest heading
# must be VERSION, the project's: the version has one source, and a version
# without its entry in CHANGELOG.md is a mistake to stop at.
#   cmake -DCHANGELOG=... -DVERSION=... -DMAINTAINER=... -DGZIP=... -DOUTPUT=... -P changelog.cmake

# Day of the week of a date, as Debian changelogs spell it (Sakamoto's method).
function(_weekday year month day out)
  set(_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR _index "${month} - 1")
  list(GET _offsets ${_index} _offset)
  if(month LESS 3)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR _d "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${_offset} + ${day}) % 7")
  set(_names Sun Mon Tue Wed Thu Fri Sat)
  list(GET _names ${_d} _name)
  set(${out} ${_name} PARENT_SCOPE)
endfunction()

set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)

# Lines split by hand: a ";" in the text must not split a line as a list.
file(READ "${CHANGELOG}" _content)
string(REPLACE ";" "<semicolon>" _content "${_content}")
string(REPLACE "\n" ";" _lines "${_content}")
set(_text "")
set(_entry "")
set(_first TRUE)

macro(_close_entry)
  if(_entry)
    string(REPLACE "<semicolon>" ";" _entry "${_entry}")
    string(APPEND _text "${_entry}\n -- ${MAINTAINER}  ${_date}\n")
    set(_entry "")
  endif()
endmacro()

foreach(_line IN LISTS _lines)
  if(_line MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
    _close_entry()
    set(_version ${CMAKE_MATCH_1})
    set(_year ${CMAKE_MATCH_2})
    math(EXPR _month "${CMAKE_MATCH_3}")
    math(EXPR _day "${CMAKE_MATCH_4}")
    if(_first AND NOT _version STREQUAL VERSION)
      message(FATAL_ERROR "CHANGELOG.md's newest version is ${_version}, the project's is ${VERSION}: "
        "add a heading \"## ${VERSION} (YYYY-MM-DD)\" with what changed")
    endif()
    set(_first FALSE)
    _weekday(${_year} ${_month} ${_day} _wd)
    math(EXPR _m "${_month} - 1")
    list(GET _months ${_m} _mname)
    set(_date "${_wd}, ${CMAKE_MATCH_4} ${_mname} ${_year} 00:00:00 +0000")
    if(_text)
      string(APPEND _text "\n")
    endif()
    string(APPEND _text "talpo (${_version}) unstable; urgency=medium\n")
    set(_entry "\n")
  elseif(_first)
    # The file's own introduction, before the first version.
  elseif(_line MATCHES "^## ")
    message(FATAL_ERROR "CHANGELOG.md: a version heading must read \"## VERSION (YYYY-MM-DD)\": ${_line}")
  elseif(_line MATCHES "^- (.*)$")
    string(APPEND _entry "  * ${CMAKE_MATCH_1}\n")
  elseif(_line MATCHES "^  +(.*)$")
    string(APPEND _entry "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
_close_entry()
if(_first)
  message(FATAL_ERROR "CHANGELOG.md has no version heading \"## VERSION (YYYY-MM-DD)\"")
endif()

get_filename_component(_plain "${OUTPUT}" NAME_WLE)
get_filename_component(_dir "${OUTPUT}" DIRECTORY)
file(WRITE "${_dir}/${_plain}" "${_text}")
execute_process(COMMAND "${GZIP}" -9n -c INPUT_FILE "${_dir}/${_plain}" OUTPUT_FILE "${OUTPUT}"
  RESULT_VARIABLE _failed)
if(_failed)
  message(FATAL_ERROR "gzip failed on ${_dir}/${_plain}")
endif()
