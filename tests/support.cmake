# Shared test helpers (a real GL context on the X display, the GL test world, ...). Test
# folders that need them link zelmar_test_support from their own fragment.
file(GLOB ZELMAR_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Support/*.cpp)
add_library(zelmar_test_support STATIC ${ZELMAR_TEST_SUPPORT_SOURCES})
target_include_directories(zelmar_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
find_package(X11 REQUIRED)
target_link_libraries(zelmar_test_support PUBLIC zelmar OpenGL::OpenGL OpenGL::GLX X11::X11
  PRIVATE zelmar_warnings zelmar_png)
# The GL world reads the build's resources folder: the repository's Resources mirrored
# beside the generated textures. Screenshots of the drawing tests land under the build
# too; each test prints the paths it writes.
add_dependencies(zelmar_test_support zelmar-resources)
target_compile_definitions(zelmar_test_support PRIVATE
  ZELMAR_RESOURCES_DIR="${ZELMAR_BUILD_RESOURCES_DIR}"
  ZELMAR_TEST_SCREENSHOT_DIR="${PROJECT_BINARY_DIR}/screenshots")
