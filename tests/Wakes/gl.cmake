target_link_libraries(${ZELMAR_TEST_TARGET} PRIVATE zelmar_test_support)
target_compile_definitions(${ZELMAR_TEST_TARGET} PRIVATE
  ZELMAR_BUILD_RESOURCES_DIR="${ZELMAR_BUILD_RESOURCES_DIR}")
