# The installed package must be usable from outside the tree: install this build into a
# scratch prefix and build a small application against it (CMake package and pkg-config).
set(zelmar_install_flags "")
if(ZELMAR_SANITIZE)
  set(zelmar_install_flags "-fsanitize=${ZELMAR_SANITIZE}")
endif()
add_test(NAME Install.ConsumerBuildsAgainstInstalledTree
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DCONSUMER_DIR=${CMAKE_CURRENT_SOURCE_DIR}/install/consumer
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install-test
    -DCXX=${CMAKE_CXX_COMPILER}
    -DGENERATOR=${CMAKE_GENERATOR}
    -DEXTRA_FLAGS=${zelmar_install_flags}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/install/RunInstallTest.cmake)
set_tests_properties(Install.ConsumerBuildsAgainstInstalledTree PROPERTIES TIMEOUT 300)
