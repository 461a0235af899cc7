# The PNG writer shared by the tools and the tests (tools/common/PngWriter.h).
if(NOT TARGET zelmar_png)
  find_package(PNG REQUIRED)
  add_library(zelmar_png STATIC ${PROJECT_SOURCE_DIR}/tools/common/PngWriter.cpp)
  target_include_directories(zelmar_png PUBLIC ${PROJECT_SOURCE_DIR}/tools/common)
  target_link_libraries(zelmar_png PUBLIC PNG::PNG PRIVATE zelmar_warnings)
endif()
