# What is installed, and the packages made of it: a Debian package of the
# release build and a .zip of the Windows build, each with the licence, the
# changes and the manual in the form its system reads. TALPO_PACKAGE makes
# the package's own files and the package itself; without it the install is
# the plain one (programs and manual pages) and there is no package.
include(GNUInstallDirs)

option(TALPO_PACKAGE "Make the Debian package (Linux; needs dpkg-dev) or the Windows .zip (needs mandoc)" OFF)
# An address under the reserved .invalid domain says plainly that there is
# no real one; a distribution sets its own.
set(TALPO_PACKAGE_MAINTAINER "talpo developers <maintainers@talpo.invalid>"
  CACHE STRING "The Debian package's Maintainer: NAME <ADDRESS>")
set(TALPO_PACKAGE_HOMEPAGE "" CACHE STRING "The Debian package's Homepage; none when empty")

set(_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(_staged ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_staged})

# The manual pages carry the project's version; --help says where they are
# (TALPO_MANUAL, in the library of the command line).
configure_file(docs/talpo.1.in ${PROJECT_BINARY_DIR}/talpo.1 @ONLY)
configure_file(docs/talpo-probe.1.in ${PROJECT_BINARY_DIR}/talpo-probe.1 @ONLY)
set(_pages talpo talpo-probe)

if(WIN32)
  # Everything in one folder, which a Windows user unzips and runs from.
  target_compile_definitions(talpo_options PRIVATE "TALPO_MANUAL=\"talpo.html, beside talpo.exe\"")
  install(TARGETS talpo talpo-probe RUNTIME DESTINATION .)

  # The version resource Windows shows in each program's properties.
  enable_language(RC)
  string(REGEX MATCH "^[0-9]+\\.([0-9]+)(\\.([0-9]+))?" _ "${PROJECT_VERSION}")
  set(TALPO_VERSION_MINOR ${CMAKE_MATCH_1})
  set(TALPO_VERSION_PATCH ${CMAKE_MATCH_3})
  if(NOT TALPO_VERSION_PATCH)
    set(TALPO_VERSION_PATCH 0)
  endif()
  foreach(TALPO_RC_PROGRAM IN ITEMS talpo talpo-probe)
    if(TALPO_RC_PROGRAM STREQUAL "talpo")
      set(TALPO_RC_DESCRIPTION "Tables of the Gaussian integral, written and checked to the byte")
    else()
      set(TALPO_RC_DESCRIPTION "Single computations of talpo, for checking values one by one")
    endif()
    configure_file(${_packaging}/windows/version.rc.in ${_staged}/${TALPO_RC_PROGRAM}.rc @ONLY)
    target_sources(${TALPO_RC_PROGRAM} PRIVATE ${_staged}/${TALPO_RC_PROGRAM}.rc)
  endforeach()

  configure_file(${_packaging}/windows/README.txt.in ${_staged}/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${_staged}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${_staged}/README.txt ${_staged}/LICENSE.txt DESTINATION .)

  # The manual as HTML, since Windows has no man.
  find_program(TALPO_MANDOC mandoc)
  if(TALPO_MANDOC)
    set(_html "")
    foreach(page IN LISTS _pages)
      add_custom_command(OUTPUT ${_staged}/${page}.html
        COMMAND ${CMAKE_COMMAND} -DOUTPUT=${_staged}/${page}.html -P ${_packaging}/output_of.cmake
                ${TALPO_MANDOC} -Thtml -Wwarning,stop ${PROJECT_BINARY_DIR}/${page}.1
        DEPENDS ${PROJECT_BINARY_DIR}/${page}.1 ${_packaging}/output_of.cmake
        VERBATIM)
      list(APPEND _html ${_staged}/${page}.html)
    endforeach()
    add_custom_target(talpo_html_manual ALL DEPENDS ${_html})
    install(FILES ${_html} DESTINATION .)
  elseif(TALPO_PACKAGE)
    message(FATAL_ERROR "The Windows .zip holds the manual as HTML, made with mandoc, which is not found: "
      "install mandoc (apt-get install mandoc) or configure without TALPO_PACKAGE")
  else()
    message(STATUS "mandoc not found: the HTML manual is not made")
  endif()
else()
  target_compile_definitions(talpo_options PRIVATE "TALPO_MANUAL=\"talpo(1), man talpo\"")
  install(TARGETS talpo talpo-probe RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(NOT TALPO_PACKAGE)
    foreach(page IN LISTS _pages)
      install(FILES ${PROJECT_BINARY_DIR}/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endforeach()
  endif()
endif()

if(NOT TALPO_PACKAGE)
  return()
endif()

# The package's times, and so its bytes, are the last commit's (see
# cpack_options.cmake).
find_package(Git QUIET)
set(CPACK_TALPO_GIT "${GIT_EXECUTABLE}")
set(CPACK_TALPO_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE ${_packaging}/cpack_options.cmake)

set(CPACK_PACKAGE_NAME talpo)
set(CPACK_PACKAGE_VENDOR "the talpo developers")
set(CPACK_PACKAGE_CONTACT "${TALPO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tables of the Gaussian integral, written and checked to the byte")
set(CPACK_PACKAGE_DESCRIPTION "talpo tabulates the integral of the Gaussian density from -6 up to 0,
scaled by exp(z^2) or not, in a file of 75-column records that is the same
byte for byte on every system; it tells as well whether a file is such a
table, a prefix of one, or where it first differs. talpo-probe answers
single computations of the program, for checking values one by one.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  include(CPack)
  return()
endif()

# The Debian package reads its dependencies off the programs with
# dpkg-shlibdeps; without it CPack would leave Depends out and say nothing.
find_program(TALPO_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(TALPO_GZIP gzip)
if(NOT TALPO_DPKG_SHLIBDEPS)
  message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps to find the libraries the programs use, "
    "and it is not found: install dpkg-dev (apt-get install dpkg-dev), or configure without TALPO_PACKAGE")
endif()
if(NOT TALPO_GZIP)
  message(FATAL_ERROR "The Debian package's manual pages and changelog are compressed with gzip, "
    "which is not found: install gzip, or configure without TALPO_PACKAGE")
endif()

# Debian's forms: manual pages and the changelog compressed with -9n (no
# name, no time, so the bytes are the same at every build), the changelog
# made from CHANGELOG.md, the copyright file in the machine-readable format.
set(_gzipped "")
foreach(page IN LISTS _pages)
  add_custom_command(OUTPUT ${_staged}/${page}.1.gz
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${_staged}/${page}.1.gz -P ${_packaging}/output_of.cmake
            ${TALPO_GZIP} -9n -c ${PROJECT_BINARY_DIR}/${page}.1
    DEPENDS ${PROJECT_BINARY_DIR}/${page}.1 ${_packaging}/output_of.cmake
    VERBATIM)
  list(APPEND _gzipped ${_staged}/${page}.1.gz)
endforeach()
add_custom_command(OUTPUT ${_staged}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DVERSION=${PROJECT_VERSION}
          -DMAINTAINER=${TALPO_PACKAGE_MAINTAINER} -DGZIP=${TALPO_GZIP} -DOUTPUT=${_staged}/changelog.gz
          -P ${_packaging}/debian/changelog.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${_packaging}/debian/changelog.cmake
  VERBATIM)
add_custom_target(talpo_package_files ALL DEPENDS ${_gzipped} ${_staged}/changelog.gz)
install(FILES ${_gzipped} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_packaging}/debian/copyright ${_staged}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# strip leaves the compilers' version notes (.comment), which a package
# has no use for.
if(CMAKE_OBJCOPY)
  install(CODE "
    foreach(_program talpo talpo-probe)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${_program}\"
        RESULT_VARIABLE _failed)
      if(_failed)
        message(FATAL_ERROR \"objcopy failed on \${_program}\")
      endif()
    endforeach()")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TALPO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TALPO_PACKAGE_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TALPO_PACKAGE_HOMEPAGE}")
endif()
include(CPack)
