# Run by `cmake --install`: the desktop entry with Exec naming the installed program by its
# full path, where the prefix given at install time has put it. Set before: pemi2_entry (the
# configured entry), pemi2_entry_name, pemi2_entry_dir and pemi2_exec.
string(FIND "${pemi2_exec}" "\\" backslash)
if(pemi2_exec MATCHES "[\"`$]" OR NOT backslash EQUAL -1)
  # Such a path would need escaping in two layers; the name alone works wherever it is on PATH.
  message(WARNING "the desktop entry runs pemi2 by name: ${pemi2_exec} holds a quote, a $ or a backslash")
  set(PEMI2_EXEC pemi2)
elseif(pemi2_exec MATCHES " ")
  set(PEMI2_EXEC "\"${pemi2_exec}\"")
else()
  set(PEMI2_EXEC "${pemi2_exec}")
endif()
get_filename_component(made "${pemi2_entry}" DIRECTORY)
set(made "${made}/installed/${pemi2_entry_name}")
configure_file("${pemi2_entry}" "${made}" @ONLY)
file(INSTALL DESTINATION "${pemi2_entry_dir}" TYPE FILE FILES "${made}")
