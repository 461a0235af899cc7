target_link_libraries(${ZELMAR_TEST_TARGET} PRIVATE zelmar_texturegen)
target_compile_definitions(${ZELMAR_TEST_TARGET} PRIVATE
  ZELMAR_BUILD_RESOURCES_DIR="${ZELMAR_BUILD_RESOURCES_DIR}")
add_dependencies(${ZELMAR_TEST_TARGET} zelmar-resources)
# Each texture is made once for the whole program and every case probes those images
# (making them again in a process per case was most of the test time).
set(ZELMAR_TEST_ONE_PROCESS ON)
