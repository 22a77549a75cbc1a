# Cross build for 64-bit ARM Linux (Debian's arm64, aarch64), with Debian's
# cross compilers (crossbuild-essential-arm64) and arm64 -dev packages installed
# through multiarch (scripts/install-deps --arm64). Tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(LOCATE_DEBIAN_ARCH arm64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# No fused multiply-add where the source has a multiplication and an addition:
# GCC contracts them on aarch64 (amd64's SSE2 and armhf's VFPv3 have no such
# instruction), which moves results in the last digits, e.g. the centre that
# cv::minAreaRect computes. Off for OpenCV and for us, the reports match the
# amd64 build's byte for byte.
set(CMAKE_C_FLAGS_INIT -ffp-contract=off)
set(CMAKE_CXX_FLAGS_INIT -ffp-contract=off)

# Multiarch keeps arm64 libraries in /usr/lib/aarch64-linux-gnu, which CMake
# searches by CMAKE_LIBRARY_ARCHITECTURE; the toolchain's own sysroot has the C
# and C++ runtime.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

find_program(LOCATE_QEMU_AARCH64 qemu-aarch64)
if(LOCATE_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${LOCATE_QEMU_AARCH64}")
endif()
