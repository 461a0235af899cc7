# The renderer-independent units and the public headers must build without any GL
# header: compiled here with tests/GLFree first on the include path, whose GL/ headers
# stop the build with #error.
# GL units are those of Source/Device and those named ...OpenGL.cpp or ...GL.cpp; the
# exceptions below are GL units by their job, under an older name.
file(GLOB_RECURSE gl_free_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Source/*.cpp)
list(FILTER gl_free_sources EXCLUDE REGEX "/Source/Device/")
list(FILTER gl_free_sources EXCLUDE REGEX "(OpenGL[A-Za-z]*|GL)\\.cpp$")
# TGA images are uploaded into GL textures with their mipmaps.
list(FILTER gl_free_sources EXCLUDE REGEX "/Source/Core/TGALoaderUtils\\.cpp$")

# Each public header on its own, too: self-contained and free of GL.
file(GLOB public_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/*.h)
set(gl_free_headers "")
foreach(header ${public_headers})
  get_filename_component(name ${header} NAME_WE)
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/gl_free/${name}_alone.cpp)
  file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${name}.h\"\n")
  list(APPEND gl_free_headers ${unit})
endforeach()

# A property of the sources, not of the build: once, in the plain build, is enough.
if(ZELMAR_SANITIZE)
  return()
endif()

# The units compile into the library with the build's options and warnings; here only
# their includes are in question, so the preprocessor alone runs: it stops at the #error of
# any GL header they reach. The headers alone are compiled, which shows them self-contained.
add_library(zelmar_gl_free_units OBJECT ${gl_free_sources})
target_compile_options(zelmar_gl_free_units PRIVATE -E)
add_library(zelmar_gl_free_check OBJECT ${gl_free_headers})
foreach(target zelmar_gl_free_units zelmar_gl_free_check)
  target_include_directories(${target} BEFORE PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/GLFree
    ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/Source)
  target_link_libraries(${target} PRIVATE zelmar_warnings PkgConfig::FFTW3 Threads::Threads)
  # The same definitions the library compiles with.
  target_compile_definitions(${target} PRIVATE
    $<TARGET_PROPERTY:zelmar,COMPILE_DEFINITIONS>)
  target_include_directories(${target} PRIVATE
    $<TARGET_PROPERTY:zelmar,INCLUDE_DIRECTORIES>)
endforeach()

# Listed with the tests, so a run that builds only some targets still checks it.
add_test(NAME GLFree.RendererIndependentUnitsIncludeNoGLHeader
  COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR}
    --target zelmar_gl_free_units zelmar_gl_free_check)
