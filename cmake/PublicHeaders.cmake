# The public headers as an application sees them: a folder holding Zelmar/<header>.h and the
# umbrella forwarder Zelmar.h, built in the build tree from include/ (links, so an edit needs
# no reconfigure) and the generated version header. The same layout is installed.
file(GLOB ZELMAR_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/*.h)

set(ZELMAR_PUBLIC_INCLUDE_DIR ${PROJECT_BINARY_DIR}/zelmar-include)
set(ZELMAR_GENERATED_HEADER_DIR ${ZELMAR_PUBLIC_INCLUDE_DIR}/Zelmar)
file(MAKE_DIRECTORY ${ZELMAR_GENERATED_HEADER_DIR})

# Links left by a header that has since been removed or renamed would still be found.
file(GLOB stale ${ZELMAR_GENERATED_HEADER_DIR}/*.h)
foreach(link ${stale})
  if(IS_SYMLINK ${link})
    file(REMOVE ${link})
  endif()
endforeach()
foreach(header ${ZELMAR_PUBLIC_HEADERS})
  get_filename_component(name ${header} NAME)
  file(CREATE_LINK ${header} ${ZELMAR_GENERATED_HEADER_DIR}/${name} SYMBOLIC)
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/ZelmarVersion.h.in
  ${ZELMAR_GENERATED_HEADER_DIR}/ZelmarVersion.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/ZelmarForwarder.h.in
  ${ZELMAR_PUBLIC_INCLUDE_DIR}/Zelmar.h COPYONLY)

# The project's own programs (tests, tools, benchmarks, the sample) name the headers bare;
# directory scope keeps that from reaching a parent project that adds this one.
include_directories(${PROJECT_SOURCE_DIR}/include ${ZELMAR_GENERATED_HEADER_DIR})
