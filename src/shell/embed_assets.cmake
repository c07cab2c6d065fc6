# Compresses every file of the front end's build output with Brotli and writes a C++ table of
# {key, compressed bytes, original size}. Keys are "/" + the path relative to the output folder.
file(GLOB_RECURSE files RELATIVE ${DIST} ${DIST}/*)
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "the front end's build output is empty: ${DIST}")
endif()
set(body "")
set(table "")
set(i 0)
foreach(rel ${files})
  set(src ${DIST}/${rel})
  set(br ${src}.br)
  execute_process(COMMAND ${BROTLI} --best --force --output=${br} ${src} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "brotli failed for ${src}")
  endif()
  file(SIZE ${src} raw_size)
  file(READ ${br} hex HEX)
  file(REMOVE ${br})
  string(LENGTH "${hex}" hex_len)
  math(EXPR n "${hex_len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  string(APPEND body "alignas(16) const unsigned char kFile${i}[${n}] = {\n${bytes}\n};\n")
  string(APPEND table "    {\"/${rel}\", {kFile${i}, ${n}}, ${raw_size}},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUT}.tmp "// Generated at build time from the front end's build output. Do not edit.
#include \"shell/assets.hpp\"

namespace cvl::shell {
namespace {
${body}
const PackagedFile kTable[] = {
${table}};
}  // namespace

std::span<const PackagedFile> packaged_files() { return kTable; }

}  // namespace cvl::shell
")
file(RENAME ${OUT}.tmp ${OUT})
