target_link_libraries(${ZELMAR_TEST_TARGET} PRIVATE zelmar_texturegen)
target_compile_definitions(${ZELMAR_TEST_TARGET} PRIVATE
  ZELMAR_BUILD_RESOURCES_DIR="${ZELMAR_BUILD_RESOURCES_DIR}")
add_dependencies(${ZELMAR_TEST_TARGET} zelmar-resources)
