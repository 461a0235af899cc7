# Ocean tests that need a process of their own: the allocation test replaces the global
# operator new, the stress test is also built on its own under ThreadSanitizer
# (scripts/test.d/tsan.sh), and the soak test watches the process's resident memory
# (scripts/test.d/soak.sh runs it for longer).
foreach(name alloc stress soak)
  set(target zelmar_ocean_${name}_tests)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/ocean_${name}/*.cpp)
  add_executable(${target} ${srcs})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/Source
    ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE zelmar zelmar_warnings PkgConfig::FFTW3
    GTest::gtest GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    ZELMAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZELMAR_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/Resources")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endforeach()
# The allocation test also counts drawn frames, on the tests' GL world; the soak draws there.
target_link_libraries(zelmar_ocean_alloc_tests PRIVATE zelmar_test_support)
target_link_libraries(zelmar_ocean_soak_tests PRIVATE zelmar_test_support)
