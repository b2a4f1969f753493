# 32-bit Windows with the distribution's mingw-w64 compiler (POSIX threads
# flavour); the program runs under 32-bit Wine here and natively on Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# Doubles in SSE2 registers, each operation rounded to binary64; the x87's
# wider registers would round twice and change the table.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

find_program(TALPO_WINE NAMES wine)
if(TALPO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALPO_WINE})
endif()
