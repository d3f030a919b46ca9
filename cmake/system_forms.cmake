# A source with a Windows form has it beside it as name_windows.cpp; name.cpp is every other
# system's form, and a name_windows.cpp without a twin is Windows' alone. Every folder chooses
# between the two by these names, so that one look at a folder tells what each system builds.
function(pemi2_system_forms out)
  set(windows_forms ${ARGN})
  list(FILTER windows_forms INCLUDE REGEX "_windows\\.cpp$")
  set(forms ${ARGN})
  list(FILTER forms EXCLUDE REGEX "_windows\\.cpp$")
  if(WIN32)
    foreach(windows_form IN LISTS windows_forms)
      string(REGEX REPLACE "_windows\\.cpp$" ".cpp" other_form "${windows_form}")
      list(REMOVE_ITEM forms "${other_form}")
    endforeach()
    list(APPEND forms ${windows_forms})
  endif()
  set(${out} ${forms} PARENT_SCOPE)
endfunction()
