# The Debian package of the two programs and their man pages:
#   cpack -G DEB --config <build dir>/CPackConfig.cmake
# Only the `runtime` install component goes in, so whatever else a build
# installs (a bundled library, say) stays out of the package.

set(CPACK_PACKAGE_NAME "hue-locate")  # "locate" is taken in Debian
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "hue-locate developers")
set(LOCATE_PACKAGE_CONTACT "hue-locate developers <hue-locate@localhost>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${LOCATE_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find one coloured object in a photograph by its hue")
# Debian wants the long description in lines of at most 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "box_locate and circle_locate read one photograph, work on the hue plane of"
  "its HSV conversion and print where one object lies, how large it is and how"
  "it is turned, as a rotated rectangle in an eleven-line JSON report."
  "box_locate reports the largest high-hue region; circle_locate reports the"
  "one low-hue circle it finds, or else that region. With an output prefix,"
  "both write a PNG image of every stage of their pipeline.")

set(CPACK_GENERATOR "DEB")
# One package made of the listed components only.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL runtime)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# dpkg-shlibdeps works out the dependencies from the binaries themselves, so
# the package fits whichever OpenCV the build linked: Debian's shared one or a
# static one.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build names its target architecture (the toolchain file sets it);
# otherwise CPack asks dpkg for the machine's own.
if(LOCATE_DEBIAN_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${LOCATE_DEBIAN_ARCH}")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
