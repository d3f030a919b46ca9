# The layers' table, layers.txt at the top: each library's include root is made from its
# `root` row, and the include check reads the same file (PEMI2_LAYERS_FILE).
set(PEMI2_LAYERS_FILE "${PROJECT_SOURCE_DIR}/layers.txt")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                                               "${PEMI2_LAYERS_FILE}")

# pemi2_include_root(<library>): <build>/include/<library> holds links to the entries of the
# library's row, and nothing else; it is the library's public include folder.
function(pemi2_include_root library)
  file(STRINGS "${PEMI2_LAYERS_FILE}" rows REGEX "^root +${library} *[|]")
  list(LENGTH rows count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "layers.txt: ${count} root rows for ${library}, not one")
  endif()
  if(NOT rows MATCHES "^root +[^ |]+ *[|] *([^ |]+) *[|]([^|]+)$")
    message(FATAL_ERROR "layers.txt: the root row of ${library} is not "
                        "`root <library> | <folder> | <entry>...`: ${rows}")
  endif()
  set(folder "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" entries)
  string(REGEX REPLACE " +" ";" entries "${entries}")
  set(root "${PROJECT_BINARY_DIR}/include/${library}")
  file(REMOVE_RECURSE "${root}")
  foreach(entry IN LISTS entries)
    set(target "${PROJECT_SOURCE_DIR}/${folder}/${entry}")
    if(NOT EXISTS "${target}")
      message(FATAL_ERROR "layers.txt: the root of ${library} names ${folder}/${entry}, "
                          "which is not in the tree")
    endif()
    get_filename_component(parent "${root}/${entry}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${target}" "${root}/${entry}" SYMBOLIC)
  endforeach()
  target_include_directories(${library} PUBLIC "${root}")
endfunction()
