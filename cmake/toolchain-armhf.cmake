# Cross build for 32-bit ARM Linux, hard-float (Debian's armhf), with Debian's
# cross compilers (crossbuild-essential-armhf) and armhf -dev packages installed
# through multiarch. Tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# Multiarch keeps armhf libraries in /usr/lib/arm-linux-gnueabihf, which CMake
# searches by CMAKE_LIBRARY_ARCHITECTURE; the toolchain's own sysroot has the
# C and C++ runtime.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

find_program(LOCATE_QEMU_ARM qemu-arm)
if(LOCATE_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${LOCATE_QEMU_ARM}")
endif()
