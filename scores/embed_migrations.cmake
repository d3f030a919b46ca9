# cmake -DINPUTS="a.sql|b.sql" -DOUTPUT=file.cpp -P embed_migrations.cmake: each migration's
# number (the digits its name starts with), name and text, in the order given.
string(REPLACE "|" ";" INPUTS "${INPUTS}")
set(entries "")
set(arrays "")
set(index 0)
set(last 0)
foreach(input IN LISTS INPUTS)
  get_filename_component(name "${input}" NAME)
  if(NOT name MATCHES "^([0-9]+)_.*\\.sql$")
    message(FATAL_ERROR "${name}: a migration's name starts with its number: 0001_what.sql")
  endif()
  math(EXPR number "${CMAKE_MATCH_1}")
  if(NOT number GREATER last)
    message(FATAL_ERROR "${name}: migrations are numbered 1, 2, 3 ... each once")
  endif()
  set(last ${number})
  file(READ "${input}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char migration_${index}[] = {${bytes} 0};\n")
  string(APPEND entries "    {${number}, \"${name}\", reinterpret_cast<const char*>(migration_${index})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}"
     "// Made by embed_migrations.cmake from scores/migrations/.\n"
     "#include \"migrations.h\"\n"
     "namespace scores {\nnamespace {\n${arrays}}  // namespace\n"
     "const std::vector<Migration>& migrations() {\n"
     "  static const std::vector<Migration> all = {\n${entries}  };\n  return all;\n}\n"
     "}  // namespace scores\n")
