# 64-bit RISC-V Linux with the distribution's cross compiler; the tests run
# under the user-mode emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR riscv64)

set(CMAKE_C_COMPILER riscv64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER riscv64-linux-gnu-g++)

# The distribution has no multiarch libraries of this architecture: the
# preset builds GoogleTest from its sources and goes without MPFR.
set(CMAKE_LIBRARY_ARCHITECTURE riscv64-linux-gnu)

find_program(TALPO_QEMU_RISCV64 NAMES qemu-riscv64 qemu-riscv64-static)
if(TALPO_QEMU_RISCV64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALPO_QEMU_RISCV64})
endif()
