# Writes OUTPUT, a C++ source that holds the PNG files DIRECTORY/<size>x<size>/vantrel.png of
# SIZES as byte arrays and lists them for ProgramIconImages (packaging/program_icon.h).
#   cmake -DOUTPUT=... -DSIZES=48,128 -DDIRECTORY=... -P embed_icon.cmake
string(REPLACE "," ";" SIZES "${SIZES}")
set(text "// Made by packaging/embed_icon.cmake from the rendered icons; not edited by hand.\n")
string(APPEND text "#include \"packaging/program_icon.h\"\n\nnamespace {\n\n")
set(table "")
foreach(size IN LISTS SIZES)
  file(READ ${DIRECTORY}/${size}x${size}/vantrel.png hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR bytes "${digits} / 2")
  # Sixteen bytes a line (CMake's expressions know no counted repeats).
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REPEAT "0x..," 16 line)
  string(REGEX REPLACE "(${line})" "\\1\n    " hex "${hex}")
  string(APPEND text "const unsigned char kIcon${size}[${bytes}] = {\n    ${hex}\n};\n\n")
  string(APPEND table "    {${size}, kIcon${size}, sizeof(kIcon${size})},\n")
endforeach()
string(APPEND text "const IconImage kImages[] = {\n${table}};\n\n}  // namespace\n\n")
string(APPEND text "std::span<const IconImage> ProgramIconImages() { return kImages; }\n")
file(WRITE ${OUTPUT} "${text}")
