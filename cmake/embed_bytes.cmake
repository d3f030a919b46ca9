# cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=symbol -P embed_bytes.cmake: the input's bytes as
# `extern const unsigned char NAME[]` and `extern const unsigned long NAME_size`.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}"
     "// Made by embed_bytes.cmake from ${INPUT}.\n"
     "extern const unsigned char ${NAME}[] = {${bytes}};\n"
     "extern const unsigned long ${NAME}_size = ${size};\n")
