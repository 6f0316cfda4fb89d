# Writes the net file NET into the source file OUTPUT as the byte array of
# eval/nnue_builtin.h. Any valid net file works: replacing the file is all a
# new built-in net takes.
file(READ ${NET} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Lines of 32 bytes keep the generated file readable by editors.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}
  "// Generated from ${NET} by eval/nets/embed_net.cmake; not kept in the repository.\n"
  "#include \"eval/nnue_builtin.h\"\n\n"
  "alignas(64) const unsigned char builtin_net_bytes[] = {\n${bytes}\n};\n"
  "const size_t builtin_net_size = ${size};\n")
