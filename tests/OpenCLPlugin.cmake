# The OpenCL plug-in on the machine's OpenCL runtime (PoCL in CI). One process runs every
# case, so the kernels are built and each clFFT plan baked once; two more runs check the
# fall-backs when no OpenCL platform, or no OpenCL loader at all, is installed.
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
  add_test(NAME opencl_plugin
    COMMAND zelmar_opencl_tests --gtest_filter=-NoOpenCLPlatform.*:NoOpenCLLoader.*)
  add_test(NAME opencl_plugin_no_platform
    COMMAND zelmar_opencl_tests --gtest_filter=NoOpenCLPlatform.*)
  # The ICD loader finds no vendor in an empty folder: an OpenCL runtime without devices.
  set_tests_properties(opencl_plugin_no_platform PROPERTIES
    ENVIRONMENT "OCL_ICD_VENDORS=${CMAKE_CURRENT_BINARY_DIR}/no-opencl-vendors;ZELMAR_TEST_NO_OPENCL=1")
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/no-opencl-vendors)
  # A machine without the ICD loader: unloadable files of its names come first on the
  # library path, so every dlopen of it fails as if it were not installed.
  add_test(NAME opencl_plugin_no_loader
    COMMAND zelmar_opencl_tests --gtest_filter=NoOpenCLLoader.*)
  set(no_loader ${CMAKE_CURRENT_BINARY_DIR}/no-opencl-loader)
  file(WRITE ${no_loader}/libOpenCL.so "")
  file(WRITE ${no_loader}/libOpenCL.so.1 "")
  set_tests_properties(opencl_plugin_no_loader PROPERTIES
    ENVIRONMENT "ZELMAR_TEST_NO_OPENCL_LOADER=1"
    ENVIRONMENT_MODIFICATION "LD_LIBRARY_PATH=path_list_prepend:${no_loader}")
endif()
