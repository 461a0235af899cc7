include(CMakePackageConfigHelpers)

install(TARGETS zelmar EXPORT ZelmarTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Unspecified)
# include/Zelmar/<header>.h, and include/Zelmar.h for applications that include the umbrella
# by its bare name.
install(FILES ${ZELMAR_PUBLIC_HEADERS} ${ZELMAR_GENERATED_HEADER_DIR}/ZelmarVersion.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Zelmar)
install(FILES ${ZELMAR_PUBLIC_INCLUDE_DIR}/Zelmar.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT ZelmarTargets NAMESPACE Zelmar:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Zelmar)

set(ZELMAR_INSTALL_RESOURCEDIR ${CMAKE_INSTALL_DATADIR}/Zelmar/Resources)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZelmarConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/ZelmarConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Zelmar
  PATH_VARS ZELMAR_INSTALL_RESOURCEDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ZelmarConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ZelmarConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/ZelmarConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Zelmar)

# The prefix is found from the .pc file's own location, so the installed tree can be
# moved or installed with `cmake --install --prefix` to anywhere.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(ZELMAR_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH ZELMAR_PC_UP "/zelmar-root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/zelmar-root")
  string(REGEX REPLACE "/$" "" ZELMAR_PC_UP "${ZELMAR_PC_UP}")
  set(ZELMAR_PC_PREFIX "\${pcfiledir}/${ZELMAR_PC_UP}")
endif()
# A static library's dependencies are part of the ordinary link line; a shared one carries
# its own.
if(BUILD_SHARED_LIBS)
  set(ZELMAR_PC_REQUIRES "Requires: opengl glx glu\nRequires.private: fftw3 fftw3f")
  set(ZELMAR_PC_LIBS "-lzelmar")
else()
  set(ZELMAR_PC_REQUIRES "Requires: fftw3 fftw3f opengl glx glu")
  set(ZELMAR_PC_LIBS "-lzelmar -ldl -lpthread -lm")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/zelmar.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zelmar.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zelmar.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/Resources/ DESTINATION ${ZELMAR_INSTALL_RESOURCEDIR}
        PATTERN ".gitkeep" EXCLUDE)
