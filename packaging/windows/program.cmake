# The Windows program (included from host/desktop): a GUI-subsystem pemi2.exe whose entry is
# entry_windows.cpp, with the icon, version and manifest (UTF-8 code page, per-monitor DPI)
# in its resources, and the title picture beside it, where it is installed too.
set(PEMI2_SPLASH "${PEMI2_SPLASH_PI}" CACHE FILEPATH "The title picture shipped beside pemi2.exe")
set(PEMI2_ICON_ART "" CACHE FILEPATH "A native build of icon_art, which draws the program's icon")
set(windows_dir "${PROJECT_SOURCE_DIR}/packaging/windows")
set(resources "${CMAKE_CURRENT_BINARY_DIR}/windows")
file(MAKE_DIRECTORY "${resources}")

# The icon: each size icon_art draws, as PNG images in one .ico.
set(icon_pngs)
foreach(size 16 32 48 256)
  list(APPEND icon_pngs "${resources}/icon-${size}.png")
  add_custom_command(OUTPUT "${resources}/icon-${size}.png"
                     COMMAND "${PEMI2_ICON_ART}" ${size} "${resources}/icon-${size}.png"
                     DEPENDS "${PEMI2_ICON_ART}" VERBATIM)
endforeach()
add_custom_command(OUTPUT "${resources}/pemi2.ico"
                   COMMAND sh "${windows_dir}/make_ico.sh" "${resources}/pemi2.ico" ${icon_pngs}
                   DEPENDS "${windows_dir}/make_ico.sh" ${icon_pngs} VERBATIM)
set(PEMI2_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
configure_file("${windows_dir}/pemi2.rc.in" "${resources}/pemi2.rc" @ONLY)
configure_file("${windows_dir}/pemi2.manifest" "${resources}/pemi2.manifest" COPYONLY)
set_source_files_properties("${resources}/pemi2.rc" PROPERTIES
                            OBJECT_DEPENDS "${resources}/pemi2.ico;${resources}/pemi2.manifest")

target_sources(pemi2 PRIVATE entry_windows.cpp "${resources}/pemi2.rc")
set_source_files_properties(main.cpp PROPERTIES COMPILE_DEFINITIONS main=pemi2_main)
target_compile_definitions(pemi2 PRIVATE PEMI2_INSTALLED_DATA="." UNICODE _UNICODE
                                         _WIN32_WINNT=0x0A00 WINVER=0x0A00)
target_link_options(pemi2 PRIVATE -mwindows -municode)
target_link_libraries(pemi2 PRIVATE shell32 ole32)

add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/host/qx2.pi"
                   COMMAND ${CMAKE_COMMAND} -E copy "${PEMI2_SPLASH}" "${PROJECT_BINARY_DIR}/host/qx2.pi"
                   DEPENDS "${PEMI2_SPLASH}" VERBATIM)
add_custom_target(pemi2_installed_picture DEPENDS "${PROJECT_BINARY_DIR}/host/qx2.pi")
add_dependencies(pemi2 pemi2_installed_picture)
