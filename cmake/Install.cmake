include(CMakePackageConfigHelpers)

install(TARGETS zelmar EXPORT ZelmarTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Zelmar)
install(EXPORT ZelmarTargets NAMESPACE Zelmar:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Zelmar)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZelmarConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/ZelmarConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Zelmar)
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
configure_file(${CMAKE_CURRENT_LIST_DIR}/zelmar.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zelmar.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zelmar.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/Resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/Zelmar/Resources
        PATTERN ".gitkeep" EXCLUDE)
