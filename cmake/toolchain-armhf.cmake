# Cross build for 32-bit ARM Linux, hard-float (Debian's armhf), with Debian's
# cross compilers (crossbuild-essential-armhf) and armhf -dev packages installed
# through multiarch (scripts/install-deps --armhf). Tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(LOCATE_DEBIAN_ARCH armhf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# 64-bit file sizes and offsets (off_t, struct stat, open64 and the like) for
# OpenCV and for our code: with 32-bit ones fstat() fails on a file over 2 GiB
# (EOVERFLOW) before the programs can refuse it as too large. time_t stays
# 32-bit (no _TIME_BITS=64): Debian 12's armhf libraries, libstdc++ and the
# codec libraries among them, are built with it, and the programs neither
# print nor compare a time.
set(CMAKE_C_FLAGS_INIT -D_FILE_OFFSET_BITS=64)
set(CMAKE_CXX_FLAGS_INIT -D_FILE_OFFSET_BITS=64)

# Multiarch keeps armhf libraries in /usr/lib/arm-linux-gnueabihf, which CMake
# searches by CMAKE_LIBRARY_ARCHITECTURE; the toolchain's own sysroot has the C
# and C++ runtime.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

find_program(LOCATE_QEMU_ARM qemu-arm)
if(LOCATE_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${LOCATE_QEMU_ARM}")
endif()
