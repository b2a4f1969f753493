# 64-bit Arm Linux with the distribution's cross compiler; the tests run
# under the user-mode emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries for the target (GoogleTest, MPFR, GMP) are the distribution's
# multiarch packages, found in the directories of this architecture.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

find_program(TALPO_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(TALPO_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALPO_QEMU_AARCH64})
endif()
