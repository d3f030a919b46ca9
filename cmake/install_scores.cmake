# What `cmake --install` puts where for the score server; package.cmake makes the second
# Debian package, pemi2-scores, of these files (their component, "scores"). The server finds
# its checker, the title picture its checks play with and the game page from its own folder:
# ../libexec/pemi2-scores/, ../share/pemi2-scores/ and ../share/pemi2-scores/page/.
set(PEMI2_SCORES_PAGE "" CACHE PATH
    "The built game page (scripts/web.sh's build/web) that the server serves; empty: none")

install(TARGETS pemi2-scores RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT scores)
install(TARGETS pemi2-scores-check RUNTIME DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/pemi2-scores"
        COMPONENT scores)
install(FILES "${PEMI2_SPLASH_PI}" DESTINATION "${CMAKE_INSTALL_DATADIR}/pemi2-scores"
        COMPONENT scores)
if(PEMI2_SCORES_PAGE)
  if(NOT EXISTS "${PEMI2_SCORES_PAGE}/index.html")
    message(FATAL_ERROR "PEMI2_SCORES_PAGE names no built page: ${PEMI2_SCORES_PAGE}")
  endif()
  install(DIRECTORY "${PEMI2_SCORES_PAGE}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/pemi2-scores/page"
          COMPONENT scores)
endif()

# The service runs the installed program by its full path.
set(PEMI2_SCORES_EXEC "${CMAKE_INSTALL_FULL_BINDIR}/pemi2-scores")
set(PEMI2_CHANGELOG_PACKAGE pemi2-scores)
foreach(name pemi2-scores.service pemi2-scores.1)
  configure_file("${packaging_src}/${name}.in" "${packaging_out}/${name}" @ONLY)
endforeach()
configure_file("${packaging_src}/changelog.in" "${packaging_out}/scores/changelog" @ONLY)
pemi2_compress(scores_compressed "${packaging_out}/gz/scores" pemi2-scores.1 scores/changelog)
add_custom_target(pemi2_scores_packaging_texts ALL DEPENDS ${scores_compressed})

# Debian keeps systemd's units in /lib/systemd/system until its /usr merge is complete.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(unit_dir "/lib/systemd/system")
else()
  set(unit_dir "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
endif()
install(FILES "${packaging_out}/pemi2-scores.service" DESTINATION "${unit_dir}" COMPONENT scores)
install(FILES "${packaging_out}/gz/scores/pemi2-scores.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT scores)
install(FILES "${packaging_src}/copyright" "${packaging_out}/gz/scores/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/pemi2-scores" COMPONENT scores)
