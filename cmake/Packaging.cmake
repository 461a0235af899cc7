# Debian packages: `cpack -G DEB` in a build tree gives one package with the library, the
# headers, the CMake and pkg-config files, the resources and zelmar-sim.
set(CPACK_PACKAGE_NAME zelmar)
set(CPACK_PACKAGE_VENDOR "Zelmar")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Real-time ocean simulation and rendering library for OpenGL applications")
set(CPACK_PACKAGE_CONTACT "Zelmar developers <zelmar@localhost>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://localhost/zelmar")
# What an application needs to link against the installed library: the development
# packages of everything on its link line (FFTW only for the static library).
# The run-time libraries of the binaries (libzelmar.so, zelmar-sim) are found by
# dpkg-shlibdeps.
set(zelmar_deb_depends "libgl-dev, libglu1-mesa-dev, libglx-dev")
if(NOT BUILD_SHARED_LIBS)
  string(APPEND zelmar_deb_depends ", libfftw3-dev")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${zelmar_deb_depends}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_GENERATOR DEB)
include(CPack)
