# Shared test helpers (a real GL context on the X display, ...). Test folders that need
# them link zelmar_test_support from their own fragment.
file(GLOB ZELMAR_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Support/*.cpp)
add_library(zelmar_test_support STATIC ${ZELMAR_TEST_SUPPORT_SOURCES})
target_include_directories(zelmar_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
find_package(X11 REQUIRED)
target_link_libraries(zelmar_test_support PUBLIC zelmar OpenGL::OpenGL OpenGL::GLX X11::X11
  PRIVATE zelmar_warnings)
