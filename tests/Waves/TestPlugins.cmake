# Stand-in IPP plug-ins for the back-end tests. The tests copy them into a temporary
# resources folder under the plug-in's real file name.
set(zelmar_test_ipp_variants
  good ""
  setupfails ZELMAR_TEST_PLUGIN_SETUP_FAILS
  noentry ZELMAR_TEST_PLUGIN_NO_ENTRY
  nullfactory ZELMAR_TEST_PLUGIN_NULL_FACTORY)
while(zelmar_test_ipp_variants)
  list(POP_FRONT zelmar_test_ipp_variants variant definition)
  set(plugin zelmar_test_ipp_${variant})
  add_library(${plugin} MODULE ${CMAKE_CURRENT_LIST_DIR}/plugin/TestIPPPlugin.cpp)
  target_include_directories(${plugin} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${plugin} PRIVATE zelmar_warnings PkgConfig::FFTW3)
  # Unique symbols would make dlclose a no-op; the tests check that the plug-in unloads.
  # The vptr check would need the host's typeinfo, which the test program does not export.
  target_compile_options(${plugin} PRIVATE -fno-gnu-unique)
  if(ZELMAR_SANITIZE)
    target_compile_options(${plugin} PRIVATE -fno-sanitize=vptr)
  endif()
  if(definition)
    target_compile_definitions(${plugin} PRIVATE ${definition})
  endif()
  string(TOUPPER ${variant} upper)
  target_compile_definitions(${ZELMAR_TEST_TARGET} PRIVATE
    ZELMAR_TEST_IPP_${upper}="$<TARGET_FILE:${plugin}>")
  add_dependencies(${ZELMAR_TEST_TARGET} ${plugin})
endwhile()

# Stand-in OpenCL plug-in: reports every call, so the forwarding of the end-to-end back
# ends can be checked without an OpenCL device.
add_library(zelmar_test_opencl MODULE ${CMAKE_CURRENT_LIST_DIR}/plugin/TestOpenCLPlugin.cpp)
target_include_directories(zelmar_test_opencl PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(zelmar_test_opencl PRIVATE zelmar_warnings)
target_compile_options(zelmar_test_opencl PRIVATE -fno-gnu-unique)
if(ZELMAR_SANITIZE)
  target_compile_options(zelmar_test_opencl PRIVATE -fno-sanitize=vptr)
endif()
target_compile_definitions(${ZELMAR_TEST_TARGET} PRIVATE
  ZELMAR_TEST_OPENCL="$<TARGET_FILE:zelmar_test_opencl>")
add_dependencies(${ZELMAR_TEST_TARGET} zelmar_test_opencl)
