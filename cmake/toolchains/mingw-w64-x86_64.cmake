# 64-bit Windows with the distribution's mingw-w64 compiler (POSIX threads
# flavour); the program runs under Wine here and natively on Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

find_program(TALPO_WINE NAMES wine)
if(TALPO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALPO_WINE})
endif()
