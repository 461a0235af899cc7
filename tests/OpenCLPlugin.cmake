# The OpenCL plug-in on the machine's OpenCL runtime (PoCL in CI). One process runs every
# case, so the kernels are built and each clFFT plan baked once; a second run checks the
# fall-back when no OpenCL platform is installed.
if(TARGET ZelmarOpenCL)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/OpenCL/*.cpp)
  add_executable(zelmar_opencl_tests ${srcs})
  target_include_directories(zelmar_opencl_tests PRIVATE
    ${PROJECT_SOURCE_DIR}/Source ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/plugins/opencl)
  target_link_libraries(zelmar_opencl_tests PRIVATE zelmar zelmar_warnings zelmar_test_support
    GTest::gtest GTest::gtest_main)
  target_compile_definitions(zelmar_opencl_tests PRIVATE
    ZELMAR_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/Resources"
    ZELMAR_OPENCL_PLUGIN="$<TARGET_FILE:ZelmarOpenCL>")
  add_dependencies(zelmar_opencl_tests ZelmarOpenCL)
  add_test(NAME opencl_plugin COMMAND zelmar_opencl_tests --gtest_filter=-NoOpenCLPlatform.*)
  add_test(NAME opencl_plugin_no_platform
    COMMAND zelmar_opencl_tests --gtest_filter=NoOpenCLPlatform.*)
  # The ICD loader finds no vendor in an empty folder: an OpenCL runtime without devices.
  set_tests_properties(opencl_plugin_no_platform PROPERTIES
    ENVIRONMENT "OCL_ICD_VENDORS=${CMAKE_CURRENT_BINARY_DIR}/no-opencl-vendors;ZELMAR_TEST_NO_OPENCL=1")
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/no-opencl-vendors)
endif()
