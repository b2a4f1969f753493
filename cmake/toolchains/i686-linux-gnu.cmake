# 32-bit x86 Linux with the distribution's cross compiler; a static program
# of this kind runs on an x86-64 kernel as it is.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

# Doubles in SSE2 registers, each operation rounded to binary64; the x87's
# wider registers would round twice and change the table.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# GoogleTest, MPFR and GMP are the distribution's multiarch packages.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
