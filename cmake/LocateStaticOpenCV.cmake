# Points find_package(OpenCV) at the trimmed static OpenCV of the `release`
# preset, built by scripts/build-opencv into a cache folder outside the clone.
#
# Where it looks, first hit wins:
#   1. OpenCV_DIR given on the command line (e.g. -DOpenCV_DIR=...);
#   2. the LOCATE_OPENCV_DIR environment variable or cache variable: the
#      install folder (or its lib/cmake/opencv4);
#   3. the folder scripts/build-opencv --print-prefix names for this release,
#      target architecture (LOCATE_OPENCV_ARCH, default: the machine's) and
#      toolchain file (CMAKE_TOOLCHAIN_FILE), under
#      ${XDG_CACHE_HOME:-$HOME/.cache}/locate; with LOCATE_THREAD_SANITIZER,
#      its ThreadSanitizer flavour (--tsan), as the sanitizer misses the thread
#      pool's synchronisation in an uninstrumented OpenCV.
# Nothing is built here: a missing folder stops the configuration with the
# command that builds it (scripts/setup and scripts/test run it themselves).

set(LOCATE_OPENCV_ARCH "" CACHE STRING "Debian architecture of the static OpenCV (empty: the machine's)")

if(NOT OpenCV_DIR OR OpenCV_DIR STREQUAL LOCATE_OPENCV_DIR_AUTO)
  if(DEFINED ENV{LOCATE_OPENCV_DIR} AND NOT "$ENV{LOCATE_OPENCV_DIR}" STREQUAL "")
    set(_locate_opencv_prefix "$ENV{LOCATE_OPENCV_DIR}")
  elseif(LOCATE_OPENCV_DIR)
    set(_locate_opencv_prefix "${LOCATE_OPENCV_DIR}")
  else()
    set(_locate_args --print-prefix)
    set(_locate_build_args "")
    if(LOCATE_OPENCV_ARCH)
      list(APPEND _locate_args --arch "${LOCATE_OPENCV_ARCH}")
    endif()
    if(CMAKE_TOOLCHAIN_FILE)
      list(APPEND _locate_args --toolchain "${CMAKE_TOOLCHAIN_FILE}")
    endif()
    if(LOCATE_THREAD_SANITIZER)
      list(APPEND _locate_args --tsan)
      set(_locate_build_args " --tsan")
    endif()
    execute_process(
      COMMAND "${PROJECT_SOURCE_DIR}/scripts/build-opencv" ${_locate_args}
      OUTPUT_VARIABLE _locate_opencv_prefix
      RESULT_VARIABLE _locate_result
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT _locate_result EQUAL 0)
      message(FATAL_ERROR "scripts/build-opencv --print-prefix failed (${_locate_result})")
    endif()
  endif()

  if(EXISTS "${_locate_opencv_prefix}/lib/cmake/opencv4/OpenCVConfig.cmake")
    set(_locate_opencv_dir "${_locate_opencv_prefix}/lib/cmake/opencv4")
  elseif(EXISTS "${_locate_opencv_prefix}/OpenCVConfig.cmake")
    set(_locate_opencv_dir "${_locate_opencv_prefix}")
  else()
    message(FATAL_ERROR
      "The static OpenCV of the release preset is not built yet (looked in ${_locate_opencv_prefix}).\n"
      "Build it once with:  scripts/build-opencv${_locate_build_args}   (about 5 minutes; scripts/setup and scripts/test do it)\n"
      "or use the system preset (Debian's shared OpenCV).")
  endif()
  # Remembered as found here, so that a later configure looks again (a new
  # release or new options change the folder) unless the user set OpenCV_DIR.
  set(OpenCV_DIR "${_locate_opencv_dir}" CACHE PATH "OpenCV package configuration folder" FORCE)
  set(LOCATE_OPENCV_DIR_AUTO "${_locate_opencv_dir}" CACHE INTERNAL "OpenCV_DIR as LocateStaticOpenCV set it")
  message(STATUS "Static OpenCV: ${_locate_opencv_prefix}")
endif()
