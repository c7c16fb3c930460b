# One static library per folder, named as the folder. Each folder is put on
# the include path through a directory of its own that holds only that
# folder, so a library sees the headers of the libraries it stands on and no
# others: an include that reaches up or across does not compile. The
# STANDS_ON lists are the whole table of allowed dependencies; a library
# named under LINKS is used by the sources alone, and its headers reach no
# further up.

set(SZAMOLAS_INCLUDE_STAGE ${CMAKE_BINARY_DIR}/include)
set_property(GLOBAL PROPERTY SZAMOLAS_FOLDERS "")

# szamolas_layer(<folder> [STANDS_ON <libraries>...] [LINKS <others>...] SOURCES <files>...)
function(szamolas_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "STANDS_ON;LINKS;SOURCES")
  if(NOT layer_SOURCES)
    message(FATAL_ERROR "szamolas_layer(${folder}): SOURCES are required")
  endif()
  foreach(below IN LISTS layer_STANDS_ON)
    if(NOT TARGET ${below})
      message(FATAL_ERROR "szamolas_layer(${folder}): ${below} must be declared before it")
    endif()
  endforeach()
  set(stage ${SZAMOLAS_INCLUDE_STAGE}/${folder})
  if(NOT EXISTS ${stage}/${folder})
    file(MAKE_DIRECTORY ${stage})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${stage}/${folder} SYMBOLIC)
  endif()

  add_library(${folder} STATIC ${layer_SOURCES})
  target_include_directories(${folder} PUBLIC ${stage})
  target_link_libraries(${folder} PUBLIC ${layer_STANDS_ON} PRIVATE ${layer_LINKS})
  set_property(GLOBAL APPEND PROPERTY SZAMOLAS_FOLDERS ${folder})
endfunction()

# The one hole in the include path: a quoted include is looked for beside
# the including file first, so "../app/screens.h" would compile anywhere.
# This CTest test fails on any include that climbs out of its folder.
function(szamolas_add_layer_test)
  get_property(folders GLOBAL PROPERTY SZAMOLAS_FOLDERS)
  add_test(NAME layers
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} "-DFOLDERS=${folders}"
                   -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake)
  set_tests_properties(layers PROPERTIES LABELS unit)
endfunction()
