# Finds OpenCV's core, imgproc and imgcodecs modules.
#
# An OpenCV package configuration (OpenCVConfig.cmake, e.g. from a static
# build pointed to by OpenCV_DIR) wins when there is one. Otherwise the modules
# are looked up directly: Debian ships OpenCVConfig.cmake only in its
# libopencv-dev meta package, which pulls in some two hundred packages we do
# not need, while the per-module -dev packages hold just headers and libraries.
#
# Defines the imported targets opencv_core, opencv_imgproc and opencv_imgcodecs
# (or whichever COMPONENTS were asked for), OpenCV_LIBS and OpenCV_VERSION.

find_package(OpenCV CONFIG QUIET COMPONENTS ${OpenCV_FIND_COMPONENTS})
if(OpenCV_FOUND)
  # A static OpenCV's modules name the imported targets of the libraries they
  # were built with (OpenCV 4.6: OpenEXR::OpenEXR) without finding them: find
  # their packages here.
  if(NOT OpenCV_SHARED)
    # The static codec libraries scripts/build-opencv linked this OpenCV with
    # need further libraries of their own, listed beside OpenCV's config.
    if(EXISTS "${OpenCV_DIR}/LocateCodecs.cmake")
      include("${OpenCV_DIR}/LocateCodecs.cmake")
      set_property(TARGET opencv_imgcodecs APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${LOCATE_CODEC_LIBRARIES})
    endif()
    foreach(_opencv_lib IN LISTS OpenCV_LIBS)
      if(TARGET ${_opencv_lib})
        get_target_property(_opencv_deps ${_opencv_lib} INTERFACE_LINK_LIBRARIES)
        foreach(_opencv_dep IN LISTS _opencv_deps)
          if(_opencv_dep MATCHES "([A-Za-z0-9_]+)::[A-Za-z0-9_]+" AND NOT TARGET "${CMAKE_MATCH_0}")
            set(_opencv_dep_target "${CMAKE_MATCH_0}")
            set(_opencv_dep_package "${CMAKE_MATCH_1}")
            find_package(${_opencv_dep_package} CONFIG QUIET)
            if(NOT TARGET "${_opencv_dep_target}")
              message(FATAL_ERROR "The static OpenCV in ${OpenCV_DIR} needs ${_opencv_dep_target}: "
                                  "install the ${_opencv_dep_package} development package (scripts/install-deps, "
                                  "or scripts/install-deps --armhf for the armhf build)")
            endif()
          endif()
        endforeach()
      endif()
    endforeach()
  endif()
  include(FindPackageHandleStandardArgs)
  find_package_handle_standard_args(OpenCV CONFIG_MODE)
  return()
endif()

set(_opencv_components ${OpenCV_FIND_COMPONENTS})
if(NOT _opencv_components)
  set(_opencv_components core imgproc imgcodecs)
endif()

find_path(OpenCV_INCLUDE_DIR opencv2/core/version.hpp PATH_SUFFIXES opencv4)

if(OpenCV_INCLUDE_DIR)
  file(STRINGS "${OpenCV_INCLUDE_DIR}/opencv2/core/version.hpp" _opencv_version_lines
       REGEX "#define CV_VERSION_(MAJOR|MINOR|REVISION) ")
  foreach(_part MAJOR MINOR REVISION)
    string(REGEX REPLACE ".*#define CV_VERSION_${_part} +([0-9]+).*" "\\1" _opencv_${_part}
                         "${_opencv_version_lines}")
  endforeach()
  set(OpenCV_VERSION "${_opencv_MAJOR}.${_opencv_MINOR}.${_opencv_REVISION}")
endif()

set(OpenCV_LIBS "")
set(_opencv_required_vars OpenCV_INCLUDE_DIR)
foreach(_component IN LISTS _opencv_components)
  find_library(OpenCV_${_component}_LIBRARY opencv_${_component})
  list(APPEND _opencv_required_vars OpenCV_${_component}_LIBRARY)
  if(OpenCV_${_component}_LIBRARY)
    set(OpenCV_${_component}_FOUND TRUE)
    if(NOT TARGET opencv_${_component})
      add_library(opencv_${_component} UNKNOWN IMPORTED)
      set_target_properties(opencv_${_component} PROPERTIES
        IMPORTED_LOCATION "${OpenCV_${_component}_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${OpenCV_INCLUDE_DIR}")
    endif()
    list(APPEND OpenCV_LIBS opencv_${_component})
  endif()
endforeach()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OpenCV
  REQUIRED_VARS ${_opencv_required_vars}
  VERSION_VAR OpenCV_VERSION
  HANDLE_COMPONENTS)
mark_as_advanced(OpenCV_INCLUDE_DIR)
