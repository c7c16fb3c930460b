# cmake -DSOURCE_DIR=<dir> -DFOLDERS="<folder>;..." -P check_layers.cmake
# Fails when a file of a library's folder reaches out of it with "..": the
# include path enforces every other boundary, but not that one.

set(violations 0)
foreach(folder IN LISTS FOLDERS)
  file(GLOB files ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  if(NOT files)
    message(SEND_ERROR "${folder}: no sources found under ${SOURCE_DIR}/${folder}")
    math(EXPR violations "${violations} + 1")
  endif()
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.")
    foreach(line IN LISTS includes)
      file(RELATIVE_PATH where ${SOURCE_DIR} ${file})
      message(SEND_ERROR "${where}: ${line}: reaches out of its folder")
      math(EXPR violations "${violations} + 1")
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) out of their folder")
endif()
list(LENGTH FOLDERS count)
message(STATUS "layers: ${count} folders, no include climbs out of its own")
