# API documentation of the public headers: `cmake --build <dir> --target docs` writes HTML to
# <dir>/docs/html. Any warning about include/ (an undocumented member, a bad parameter name)
# fails the target, so the documentation cannot fall behind the headers.
find_package(Doxygen)
if(DOXYGEN_FOUND)
  set(ZELMAR_DOCS_DIR ${PROJECT_BINARY_DIR}/docs)
  configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${ZELMAR_DOCS_DIR}/Doxyfile @ONLY)
  add_custom_target(docs
    COMMAND ${DOXYGEN_EXECUTABLE} ${ZELMAR_DOCS_DIR}/Doxyfile
    WORKING_DIRECTORY ${ZELMAR_DOCS_DIR}
    COMMENT "Doxygen: the public API"
    VERBATIM)
else()
  message(STATUS "doxygen not found: no 'docs' target")
endif()

# The test suite fails on any documentation warning about the public headers.
if(DOXYGEN_FOUND AND ZELMAR_BUILD_TESTS)
  enable_testing()
  add_test(NAME Docs.PublicHeadersDocumented
    COMMAND ${DOXYGEN_EXECUTABLE} ${ZELMAR_DOCS_DIR}/Doxyfile
    WORKING_DIRECTORY ${ZELMAR_DOCS_DIR})
endif()
