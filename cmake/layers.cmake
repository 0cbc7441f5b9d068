# clipvane_layer(NAME LINKS...): the static library clipvane_NAME over the folder NAME.
# Its sources include headers as "NAME/file.h". The library's include folder holds a link to
# NAME alone, so a header is found only by the library itself and by those that link it:
# a lower layer that includes a header of a higher one fails to build.
function(clipvane_layer name)
  set(_links ${CMAKE_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${_links})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${name} ${_links}/${name} SYMBOLIC)
  add_library(clipvane_${name} STATIC)
  target_include_directories(clipvane_${name} PUBLIC ${_links})
  target_link_libraries(clipvane_${name} PUBLIC ${ARGN})
endfunction()
