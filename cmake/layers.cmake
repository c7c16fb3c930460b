# One static library per layer of the program. Each layer's folder is put on
# the include path through a directory of its own that holds only that
# folder, so a library sees the headers of the layers it stands on and no
# others. The STANDS_ON lists are the table of allowed dependencies; a new
# folder is one more szamolas_layer() call.

set(SZAMOLAS_INCLUDE_STAGE ${CMAKE_BINARY_DIR}/include)
set_property(GLOBAL PROPERTY SZAMOLAS_LAYER_TABLE "")

# szamolas_layer(<target> FOLDER <folder> [STANDS_ON <layer targets>...]
#                [LINKS <other libraries>...] SOURCES <files>...)
function(szamolas_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "FOLDER" "STANDS_ON;LINKS;SOURCES")
  if(NOT layer_FOLDER OR NOT layer_SOURCES)
    message(FATAL_ERROR "szamolas_layer(${target}): FOLDER and SOURCES are required")
  endif()
  set(stage ${SZAMOLAS_INCLUDE_STAGE}/${layer_FOLDER})
  if(NOT EXISTS ${stage}/${layer_FOLDER})
    file(MAKE_DIRECTORY ${stage})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${layer_FOLDER} ${stage}/${layer_FOLDER} SYMBOLIC)
  endif()

  add_library(${target} STATIC ${layer_SOURCES})
  target_include_directories(${target} PUBLIC ${stage})
  target_link_libraries(${target} PUBLIC ${layer_STANDS_ON} PRIVATE ${layer_LINKS})

  # The folders this one may include from: its own and those of every layer
  # below it, directly or through another.
  set(folders ${layer_FOLDER})
  foreach(below IN LISTS layer_STANDS_ON)
    get_target_property(reachable ${below} SZAMOLAS_REACHABLE_FOLDERS)
    if(NOT reachable)
      message(FATAL_ERROR "szamolas_layer(${target}): ${below} must be declared before it")
    endif()
    list(APPEND folders ${reachable})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set_target_properties(${target} PROPERTIES SZAMOLAS_REACHABLE_FOLDERS "${folders}")
  string(REPLACE ";" "," allowed "${folders}")
  set_property(GLOBAL APPEND PROPERTY SZAMOLAS_LAYER_TABLE "${layer_FOLDER}=${allowed}")
endfunction()

# A CTest test that reads every quoted include of the layers' folders and
# fails on one that the table does not allow, including the ones the
# compiler would find through a relative path ("../app/screens.h").
function(szamolas_add_layer_test)
  get_property(table GLOBAL PROPERTY SZAMOLAS_LAYER_TABLE)
  add_test(NAME layers
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} "-DTABLE=${table}"
                   -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake)
  set_tests_properties(layers PROPERTIES LABELS unit)
endfunction()
