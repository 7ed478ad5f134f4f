# Writes a C++ source that holds one file's bytes, so the program never reads its source tree
# at run time. Called as: cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=... -P embed_resource.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "((('\\\\x[0-9a-f][0-9a-f]',){16}))" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <string_view>\n"
  "namespace veldrane {\n"
  "namespace {\n"
  "constexpr char kData[${size} + 1] = {\n${bytes}'\\0'};\n"
  "}  // namespace\n"
  "std::string_view ${SYMBOL}() { return std::string_view(kData, ${size}); }\n"
  "}  // namespace veldrane\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
