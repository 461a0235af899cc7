# The sample's own parts (TGA reader, sky box, matrices, command line), the generated sky
# boxes, and the sample program run headless on the test's X display.
if(TARGET zelmar-opengl-sample)
  file(GLOB sample_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Sample/*.cpp)
  add_executable(zelmar_sample_tests ${sample_test_sources})
  target_include_directories(zelmar_sample_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/Sample)
  target_link_libraries(zelmar_sample_tests PRIVATE zelmar_sample_parts zelmar_skygen
    zelmar_test_support zelmar_warnings PNG::PNG GTest::gtest GTest::gtest_main)
  set(sample_shot_dir ${PROJECT_BINARY_DIR}/screenshots)
  file(MAKE_DIRECTORY ${sample_shot_dir})
  target_compile_definitions(zelmar_sample_tests PRIVATE
    ZELMAR_SAMPLE="$<TARGET_FILE:zelmar-opengl-sample>"
    ZELMAR_SAMPLE_BIN_DIR="$<TARGET_FILE_DIR:zelmar-opengl-sample>"
    ZELMAR_SKYBOX_DIR="${ZELMAR_SKYBOX_DIR}"
    ZELMAR_BUILD_RESOURCES="${ZELMAR_BUILD_RESOURCES_DIR}"
    ZELMAR_SAMPLE_SHOT_DIR="${sample_shot_dir}")
  add_dependencies(zelmar_sample_tests zelmar-opengl-sample)
  gtest_discover_tests(zelmar_sample_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endif()
