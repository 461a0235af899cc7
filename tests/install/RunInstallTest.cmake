# Installs a Zelmar build into a scratch prefix, then builds and runs a small application
# against it twice: through find_package(Zelmar) and through pkg-config.
#
# -DBUILD_DIR=  the Zelmar build tree      -DCONSUMER_DIR= tests/install/consumer
# -DWORK_DIR=   scratch folder             -DCXX= compiler   -DGENERATOR= CMake generator
# -DEXTRA_FLAGS= compile and link flags the library was built with (sanitizers)
# -DMODE=       static (install BUILD_DIR), shared (build the sources in SOURCE_DIR as a
#               shared library first) or deb (install the Debian package cpack makes)
# -DSOURCE_DIR= the Zelmar sources (shared mode)

include(${CMAKE_CURRENT_LIST_DIR}/InstallTestSupport.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
separate_arguments(extra_list UNIX_COMMAND "${EXTRA_FLAGS}")

if(MODE STREQUAL "static")
  set(prefix ${WORK_DIR}/prefix)
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
elseif(MODE STREQUAL "shared")
  set(prefix ${WORK_DIR}/prefix)
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
      -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${CXX}
      -DZELMAR_BUILD_TESTS=OFF -DZELMAR_BUILD_BENCH=OFF -DZELMAR_BUILD_TOOLS=OFF
      -DZELMAR_BUILD_EXAMPLES=OFF -DZELMAR_BUILD_DOCS=OFF
      "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS}" "-DCMAKE_SHARED_LINKER_FLAGS=${EXTRA_FLAGS}")
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
  run(${CMAKE_COMMAND} --install ${WORK_DIR}/build --prefix ${prefix})
  check_shared_library(${prefix})
elseif(MODE STREQUAL "deb")
  # cpack installs the build tree under /usr into a package; unpack it into a scratch root.
  run(cpack -G DEB -B ${WORK_DIR}/package WORKING_DIRECTORY ${BUILD_DIR})
  file(GLOB debs ${WORK_DIR}/package/*.deb)
  list(LENGTH debs n)
  if(NOT n EQUAL 1)
    message(FATAL_ERROR "expected one package, found: ${debs}")
  endif()
  run(dpkg-deb -f ${debs} Package Version Depends)
  message(STATUS "package: ${run_output}")
  foreach(dep libgl-dev libglu1-mesa-dev)
    if(NOT run_output MATCHES "${dep}")
      message(FATAL_ERROR "the package does not depend on ${dep}:\n${run_output}")
    endif()
  endforeach()
  run(dpkg-deb -x ${debs} ${WORK_DIR}/root)
  set(prefix ${WORK_DIR}/root/usr)
  foreach(f bin/zelmar-sim)
    if(NOT EXISTS ${prefix}/${f})
      message(FATAL_ERROR "not packaged: ${f}")
    endif()
  endforeach()
  # The packaged tool finds the packaged resources relative to itself.
  run(${prefix}/bin/zelmar-sim --frames 1 --beaufort 3)
else()
  message(FATAL_ERROR "MODE must be static, shared or deb")
endif()

check_layout(${prefix})
build_and_run_consumers(${prefix})
file(REMOVE_RECURSE ${WORK_DIR})
