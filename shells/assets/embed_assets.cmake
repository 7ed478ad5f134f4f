# cmake -DDIST=<ui/dist> -DOUT=<file.cpp> -P embed_assets.cmake
# Writes a source that embeds every file under DIST, keyed by its path relative to DIST.
# An absent or empty DIST gives an empty table; the shells then show an error page.
set(files)
if(IS_DIRECTORY "${DIST}")
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${DIST}" "${DIST}/*")
  list(SORT files)
endif()

set(asm "")
set(decls "")
set(rows "")
set(i 0)
foreach(rel IN LISTS files)
  set(abs "${DIST}/${rel}")
  file(SHA256 "${abs}" sum)
  string(REPLACE "\\" "\\\\" quoted "${abs}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  string(REPLACE "\\" "\\\\" quoted_cpp "${quoted}")
  string(REPLACE "\"" "\\\"" quoted_cpp "${quoted_cpp}")
  string(REPLACE "\"" "\\\"" rel_cpp "${rel}")
  string(APPEND asm "// ${rel} sha256 ${sum}\n")
  string(APPEND asm "__asm__(\".section .rodata.veldrane_assets,\\\"a\\\"\\n.balign 16\\n"
                    ".globl veldrane_asset_${i}\\n.hidden veldrane_asset_${i}\\n"
                    "veldrane_asset_${i}:\\n.incbin \\\"${quoted_cpp}\\\"\\n"
                    ".globl veldrane_asset_${i}_end\\n.hidden veldrane_asset_${i}_end\\n"
                    "veldrane_asset_${i}_end:\\n.previous\\n\");\n")
  string(APPEND decls "extern \"C\" const std::uint8_t veldrane_asset_${i}[];\n")
  string(APPEND decls "extern \"C\" const std::uint8_t veldrane_asset_${i}_end[];\n")
  string(APPEND rows "    {\"${rel_cpp}\", {veldrane_asset_${i}, veldrane_asset_${i}_end}},\n")
  math(EXPR i "${i} + 1")
endforeach()

if(i EQUAL 0)
  set(table "std::span<const EmbeddedFile> embedded_files() { return {}; }\n")
else()
  set(table "std::span<const EmbeddedFile> embedded_files() {\n  static const EmbeddedFile files[] = {\n${rows}  };\n  return files;\n}\n")
endif()

set(content "// Generated from ui/dist by embed_assets.cmake; do not edit.\n#include <cstdint>\n\n#include \"shells/assets/embedded_assets.h\"\n\n${asm}\n${decls}\nnamespace veldrane {\n\n${table}\n}  // namespace veldrane\n")
file(WRITE "${OUT}.new" "${content}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
