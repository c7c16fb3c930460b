# Writes OUTPUT, a C++ file that holds the page's files as raw string
# literals: cmake -DOUTPUT=... -DSOURCE_DIR=... -DFILES="path=file=type;..." -P
# Every file is UTF-8 text.
set(delimiter "szamolas_page")
set(entries "")
set(literals "")
set(index 0)
foreach(entry IN LISTS FILES)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 url)
  list(GET parts 1 file)
  list(GET parts 2 type)
  file(READ "${SOURCE_DIR}/${file}" body)
  string(FIND "${body}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the literal's delimiter")
  endif()
  string(APPEND literals "constexpr char kFile${index}[] = R\"${delimiter}(${body})${delimiter}\";\n")
  string(APPEND entries "    {\"${url}\", \"${type}; charset=utf-8\", {kFile${index}, sizeof kFile${index} - 1}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Generated from web/page/ by web/embed_page.cmake; do not edit.
#include \"web/page_files.h\"

namespace szamolas {

namespace {

${literals}
constexpr PageFile kPageFiles[] = {
${entries}};

}  // namespace

std::span<const PageFile> pageFiles() {
    return kPageFiles;
}

}  // namespace szamolas
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
