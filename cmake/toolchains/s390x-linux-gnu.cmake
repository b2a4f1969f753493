# 64-bit IBM Z Linux, big-endian, with the distribution's cross compiler; the
# tests run under the user-mode emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

# GoogleTest, MPFR and GMP are the distribution's multiarch packages.
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)

find_program(TALPO_QEMU_S390X NAMES qemu-s390x qemu-s390x-static)
if(TALPO_QEMU_S390X)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALPO_QEMU_S390X})
endif()
