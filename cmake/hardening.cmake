# Hardening of every program and library built here, where the toolchain
# takes it: a guard on stacks that hold arrays, the C library's checked
# variants of the calls whose sizes are known, probes that keep a large frame
# from jumping over the guard page, the x86 control-flow marks (CET), and the
# relocations read-only before main (full RELRO, immediate binding). None of
# them touches a floating-point operation, so the table's bytes stay as they
# are; the tests and the cross comparisons run on hardened builds to show it.
#
# Each option is tried with the toolchain at hand, the cross ones included,
# and left out where it is refused: -fcf-protection is x86 only, and the PE
# linker has no -z (it marks Windows programs for ASLR and DEP by default).
# The stack-clash probes and the CET marks are for Linux only (below).
option(TALPO_HARDENING "Build with stack protector, fortified calls, stack-clash probes, CET and full RELRO where the toolchain takes them" ON)
if(NOT TALPO_HARDENING)
  return()
endif()

include(CheckCompilerFlag)
include(CheckLinkerFlag)

set(TALPO_HARDENING_FLAGS "")
# The guard's failure routine comes from a library the compiler adds at the
# link only when it sees the flag there too (libssp on Windows), for every
# program that links a guarded library, those declared before this as well.
check_compiler_flag(CXX -fstack-protector-strong TALPO_TAKES_STACK_PROTECTOR)
if(TALPO_TAKES_STACK_PROTECTOR)
  add_compile_options(-fstack-protector-strong)
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -fstack-protector-strong")
  list(APPEND TALPO_HARDENING_FLAGS -fstack-protector-strong)
endif()
# Windows probes every page of a large frame already, and takes neither the
# x86 marks (no IBT there) nor, from this compiler, the probes: mingw-w64's
# GCC stops with an internal error on them in functions with SEH unwinding.
if(NOT WIN32)
  foreach(flag IN ITEMS -fstack-clash-protection -fcf-protection=full)
    string(MAKE_C_IDENTIFIER "TALPO_TAKES${flag}" _var)
    check_compiler_flag(CXX ${flag} ${_var})
    if(${_var})
      add_compile_options(${flag})
      list(APPEND TALPO_HARDENING_FLAGS ${flag})
    endif()
  endforeach()
endif()

# The checked calls need the optimiser's knowledge of sizes, and a build
# without optimisation warns about it: optimised configurations only. A
# compiler that defines the level itself is overridden, not warned at.
check_compiler_flag(CXX -D_FORTIFY_SOURCE=2 TALPO_TAKES_FORTIFY)
if(TALPO_TAKES_FORTIFY)
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  list(APPEND TALPO_HARDENING_FLAGS -D_FORTIFY_SOURCE=2)
endif()

check_linker_flag(CXX "LINKER:-z,relro,-z,now" TALPO_TAKES_RELRO_NOW)
if(TALPO_TAKES_RELRO_NOW)
  add_link_options("LINKER:-z,relro,-z,now")
  list(APPEND TALPO_HARDENING_FLAGS "-Wl,-z,relro,-z,now")
endif()

list(JOIN TALPO_HARDENING_FLAGS " " _shown)
message(STATUS "Hardening: ${_shown}")
