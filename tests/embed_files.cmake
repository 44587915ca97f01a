# Writes a C++ header that holds files as byte arrays, so that a test can lay
# them out in its scratch directory on any host (under Wine the source tree has
# no path that a Windows program should rely on).
#   cmake -DOUTPUT=<header> -DBASE=<dir> -DFILES=<a;b;...> -P embed_files.cmake
set(text "// Generated from the source tree; do not edit.\n#pragma once\n\n")
string(APPEND text "struct embedded_file {\n    const char* name;\n    const unsigned char* bytes;\n    unsigned long size;\n};\n\n")
set(index 0)
set(table "")
foreach(file IN LISTS FILES)
  file(READ ${BASE}/${file} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND text "static const unsigned char embedded_${index}[] = {${bytes}0};\n")
  string(APPEND table "    {\"${file}\", embedded_${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND text "\nstatic const embedded_file embedded_files[] = {\n${table}};\n")
file(WRITE ${OUTPUT}.tmp "${text}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
