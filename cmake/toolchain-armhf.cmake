# Cross build for 32-bit ARM Linux, hard-float (Debian's armhf), with Debian's
# cross compilers (crossbuild-essential-armhf) and armhf -dev packages installed
# through multiarch (scripts/install-deps --armhf). Tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(LOCATE_DEBIAN_ARCH armhf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# Multiarch keeps armhf libraries in /usr/lib/arm-linux-gnueabihf, which CMake
# searches by CMAKE_LIBRARY_ARCHITECTURE; the toolchain's own sysroot has the C
# and C++ runtime. A -dev package that cannot be installed beside its amd64
# twin (libopenexr-dev) is unpacked by scripts/install-deps --armhf into
# dev-armhf/ of the build cache instead, and found there.
if(DEFINED ENV{LOCATE_CACHE_DIR} AND NOT "$ENV{LOCATE_CACHE_DIR}" STREQUAL "")
  set(_locate_cache "$ENV{LOCATE_CACHE_DIR}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_locate_cache "$ENV{XDG_CACHE_HOME}/locate")
else()
  set(_locate_cache "$ENV{HOME}/.cache/locate")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf "${_locate_cache}/dev-armhf")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

find_program(LOCATE_QEMU_ARM qemu-arm)
if(LOCATE_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${LOCATE_QEMU_ARM}")
endif()
