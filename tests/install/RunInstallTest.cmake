# Installs a Zelmar build into a scratch prefix, then builds and runs a small application
# against it twice: through find_package(Zelmar) and through pkg-config.
#
# -DBUILD_DIR=  the Zelmar build tree      -DCONSUMER_DIR= tests/install/consumer
# -DWORK_DIR=   scratch folder             -DCXX= compiler   -DGENERATOR= CMake generator
# -DEXTRA_FLAGS= compile and link flags the library was built with (sanitizers)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f include/Zelmar/Zelmar.h share/Zelmar/Resources/Zelmar.config
          share/Zelmar/Resources/lightfoam.tga share/Zelmar/Resources/wake-interference-normal-height.tga)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(GLOB_RECURSE pc_files ${prefix}/*/zelmar.pc)
if(NOT pc_files)
  message(FATAL_ERROR "zelmar.pc not installed")
endif()
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(resources ${prefix}/share/Zelmar/Resources)

# 1. CMake package.
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/cmake-build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${EXTRA_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run(${WORK_DIR}/cmake-build/app ${resources})
message(STATUS "find_package consumer: ${run_output}")

# 2. pkg-config, with only the installed tree on the search path.
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(pkg-config --cflags --libs zelmar)
string(STRIP "${run_output}" pc_flags)
message(STATUS "pkg-config --cflags --libs zelmar: ${pc_flags}")
string(REGEX MATCH "-I([^ ]+)" inc "${pc_flags}")
get_filename_component(inc_real "${CMAKE_MATCH_1}" REALPATH)
get_filename_component(want_real "${prefix}/include/Zelmar" REALPATH)
if(NOT inc_real STREQUAL want_real)
  message(FATAL_ERROR "zelmar.pc does not point into the installed tree: ${pc_flags}")
endif()
separate_arguments(pc_list UNIX_COMMAND "${pc_flags}")
separate_arguments(extra_list UNIX_COMMAND "${EXTRA_FLAGS}")
run(${CXX} -std=c++17 ${extra_list} ${CONSUMER_DIR}/main.cpp -o ${WORK_DIR}/app-pc ${pc_list})
# The application finds the installed resources through the package's own variable.
run(pkg-config --variable=resourcedir zelmar)
string(STRIP "${run_output}" pc_resources)
run(${WORK_DIR}/app-pc ${pc_resources})
message(STATUS "pkg-config consumer (resources ${pc_resources}): ${run_output}")

file(REMOVE_RECURSE ${WORK_DIR})
