# The installed package must be usable from outside the tree: install this build into a
# scratch prefix and build a small application against it (CMake package and pkg-config),
# as a static library, as a shared one, and from the Debian package.
set(zelmar_install_flags "")
if(ZELMAR_SANITIZE)
  set(zelmar_install_flags "-fsanitize=${ZELMAR_SANITIZE}")
endif()
set(zelmar_install_modes static)
# The shared and packaged forms rebuild or repackage the whole library: once, in the plain
# build, is enough.
if(NOT ZELMAR_SANITIZE)
  list(APPEND zelmar_install_modes shared deb)
endif()
foreach(mode ${zelmar_install_modes})
  add_test(NAME Install.Consumer.${mode}
    COMMAND ${CMAKE_COMMAND}
      -DMODE=${mode}
      -DBUILD_DIR=${PROJECT_BINARY_DIR}
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DCONSUMER_DIR=${CMAKE_CURRENT_SOURCE_DIR}/install/consumer
      -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install-test-${mode}
      -DCXX=${CMAKE_CXX_COMPILER}
      -DGENERATOR=${CMAKE_GENERATOR}
      -DEXTRA_FLAGS=${zelmar_install_flags}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/install/RunInstallTest.cmake)
  set_tests_properties(Install.Consumer.${mode} PROPERTIES TIMEOUT 600)
endforeach()

# A parent project that adds Zelmar with add_subdirectory gets the library and no tests,
# benchmarks or tools, and includes <Zelmar/Ocean.h> beside a Camera.h of its own.
add_test(NAME Install.AddSubdirectory
  COMMAND ${CMAKE_COMMAND}
    -S ${CMAKE_CURRENT_SOURCE_DIR}/install/parent
    -B ${CMAKE_CURRENT_BINARY_DIR}/install-test-parent
    -G ${CMAKE_GENERATOR} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DZELMAR_DIR=${PROJECT_SOURCE_DIR})
add_test(NAME Install.AddSubdirectoryCompiles
  COMMAND ${CMAKE_COMMAND} --build ${CMAKE_CURRENT_BINARY_DIR}/install-test-parent
    --target parent_app)
set_tests_properties(Install.AddSubdirectoryCompiles PROPERTIES
  DEPENDS Install.AddSubdirectory TIMEOUT 300)

# The examples run to completion on a short budget.
if(TARGET height_server)
  add_test(NAME Examples.HeightServer
    COMMAND height_server --count 2 --interval 0 --grid 3)
  set_tests_properties(Examples.HeightServer PROPERTIES
    PASS_REGULAR_EXPRESSION "t=1\\.0 s\n +[-+][0-9.]+ +[-+][0-9.]+ +[-+][0-9.]+\n")
  add_test(NAME Examples.FloatingBox COMMAND floating_box --steps 61)
  set_tests_properties(Examples.FloatingBox PROPERTIES
    PASS_REGULAR_EXPRESSION "2\\.0 s +[-+][0-9.]+ m +[-+][0-9.]+ deg +[-+][0-9.]+ deg")
endif()
