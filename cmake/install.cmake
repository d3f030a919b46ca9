# What `cmake --install` puts where. Every destination is relative to the prefix, so the tree
# can be installed into any prefix and run from there. package.cmake makes a Debian package
# of the same tree.
include(GNUInstallDirs)
# The game's package, pemi2; the score server's files are of their own (install_scores.cmake).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME game)

# Debian's games policy puts games in /usr/games and their static data in /usr/share/games.
# Under any other prefix (/usr/local, a home folder's ~/.local) the usual bin/ and share/ are
# the ones on people's paths. The image tool is no game: it goes to bin/ everywhere.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(default_gamesdir games)
  set(default_datadir "${CMAKE_INSTALL_DATADIR}/games/pemi2")
else()
  set(default_gamesdir "${CMAKE_INSTALL_BINDIR}")
  set(default_datadir "${CMAKE_INSTALL_DATADIR}/pemi2")
endif()
set(PEMI2_INSTALL_GAMESDIR "${default_gamesdir}" CACHE STRING
    "Where the game's program goes, relative to the prefix")
set(PEMI2_INSTALL_DATADIR "${default_datadir}" CACHE STRING
    "Where the game's title picture goes, relative to the prefix")
set(PEMI2_FULL_DATADIR "${CMAKE_INSTALL_PREFIX}/${PEMI2_INSTALL_DATADIR}")

# The program finds the installed title picture from its own folder, so that the tree runs
# from any prefix; the build keeps a copy at the same place from host/, so that the built
# program plays as the installed one does.
if(IS_ABSOLUTE "${PEMI2_INSTALL_DATADIR}")
  set(installed_data "${PEMI2_INSTALL_DATADIR}")
else()
  set(gamesdir "${PEMI2_INSTALL_GAMESDIR}")
  if(NOT IS_ABSOLUTE "${gamesdir}")
    set(gamesdir "/prefix/${gamesdir}")
  endif()
  file(RELATIVE_PATH installed_data "${gamesdir}" "/prefix/${PEMI2_INSTALL_DATADIR}")
  set(beside_build "${PROJECT_BINARY_DIR}/host/${installed_data}/qx2.pi")
  add_custom_command(
    OUTPUT "${beside_build}"
    COMMAND ${CMAKE_COMMAND} -E copy "${PEMI2_SPLASH_PI}" "${beside_build}"
    DEPENDS "${PEMI2_SPLASH_PI}" pemi2_splash
    VERBATIM)
  add_custom_target(pemi2_installed_picture DEPENDS "${beside_build}")
  add_dependencies(pemi2 pemi2_installed_picture)
endif()
target_compile_definitions(pemi2 PRIVATE PEMI2_INSTALLED_DATA="${installed_data}")

# The names desktops know the game by: the desktop entry, the metainfo file and the icons.
set(PEMI2_APP_ID "io.github.pemi2.pemi2" CACHE STRING "The game's desktop and AppStream id")
set(PEMI2_PACKAGE_MAINTAINER
    "pemi2 maintainers <maintainers@users.noreply.c-seed-e62749a7.example>"
    CACHE STRING "Who the package and its changelog name as maintainer")
# The day of the release that project(VERSION) names.
set(PEMI2_RELEASE_DATE "2026-12-20")

# "YYYY-MM-DD" as a Debian changelog writes a date: "Sun, 20 Dec 2026 00:00:00 +0000".
function(pemi2_changelog_date out iso)
  if(NOT iso MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "PEMI2_RELEASE_DATE wants YYYY-MM-DD, not '${iso}'")
  endif()
  set(y ${CMAKE_MATCH_1})
  set(m ${CMAKE_MATCH_2})
  set(d ${CMAKE_MATCH_3})
  # Days since 1970 of a proleptic Gregorian date, years counted from March.
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
    math(EXPR m "${m} + 9")
  else()
    math(EXPR m "${m} - 3")
  endif()
  math(EXPR days "${y} * 365 + ${y} / 4 - ${y} / 100 + ${y} / 400 + (153 * ${m} + 2) / 5 + ${d} - 719469")
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  math(EXPR epoch "${days} * 86400")
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  string(TIMESTAMP text "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
pemi2_changelog_date(PEMI2_RELEASE_DATE_RFC2822 "${PEMI2_RELEASE_DATE}")

# The texts that carry the version, the date or the id, made from their templates. The
# desktop entry's Exec is the installed program's full path, since /usr/games is not on every
# PATH; it is known only at install time (`cmake --install --prefix` may name another), so it
# stays a placeholder here.
set(packaging_src "${PROJECT_SOURCE_DIR}/packaging")
set(packaging_out "${PROJECT_BINARY_DIR}/packaging")
set(PEMI2_EXEC "@PEMI2_EXEC@")
set(PEMI2_CHANGELOG_PACKAGE pemi2)
foreach(name pemi2.desktop pemi2.metainfo.xml pemi2.6 pemi2-pi.1 changelog)
  configure_file("${packaging_src}/${name}.in" "${packaging_out}/${name}" @ONLY)
endforeach()

# The desktop entry and the metainfo with their Japanese fields, merged from po/ja.po.
find_program(PEMI2_MSGFMT msgfmt REQUIRED)
set(translated_out "${packaging_out}/translated")
set(translated)
set(entry_names pemi2.desktop pemi2.metainfo.xml)
set(entry_kinds --desktop --xml)
foreach(name kind IN ZIP_LISTS entry_names entry_kinds)
  add_custom_command(
    OUTPUT "${translated_out}/${name}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${translated_out}"
    COMMAND "${PEMI2_MSGFMT}" ${kind} "--template=${packaging_out}/${name}" -l ja
            -o "${translated_out}/${name}" "${PROJECT_SOURCE_DIR}/po/ja.po"
    DEPENDS "${packaging_out}/${name}" "${PROJECT_SOURCE_DIR}/po/ja.po"
    VERBATIM)
  list(APPEND translated "${translated_out}/${name}")
endforeach()
add_custom_target(pemi2_translated_entries ALL DEPENDS ${translated})

# Man pages and the changelog go compressed, as Debian has them; -n leaves out the name and
# time, so the same sources give the same bytes.
find_program(PEMI2_GZIP gzip REQUIRED)
# Each text (a path below packaging_out) compressed into `dir` under its own name; the .gz
# files' paths go into `out`.
function(pemi2_compress out dir)
  set(made)
  foreach(text ${ARGN})
    get_filename_component(name "${text}" NAME)
    set(gz "${dir}/${name}.gz")
    add_custom_command(
      OUTPUT "${gz}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
      COMMAND ${CMAKE_COMMAND} -E copy "${packaging_out}/${text}" "${dir}/${name}"
      COMMAND "${PEMI2_GZIP}" -9nf "${dir}/${name}"
      DEPENDS "${packaging_out}/${text}"
      VERBATIM)
    list(APPEND made "${gz}")
  endforeach()
  set(${out} "${made}" PARENT_SCOPE)
endfunction()
pemi2_compress(compressed "${packaging_out}/gz" pemi2.6 pemi2-pi.1 changelog)

# The manual pages in Japanese: po4a translates the pages' templates with po/man/ja.po, as
# po/man/po4a.cfg says (no page at all unless every paragraph is translated), and the
# version, the date and the paths are filled in as for the English: man/ja/man6/pemi2.6 and
# man/ja/man1/pemi2-pi.1 in the build's packaging folder.
find_program(PEMI2_PO4A po4a REQUIRED)
set(man_po "${PROJECT_SOURCE_DIR}/po/man")
set(po4a_out "${packaging_out}/po4a")
set(page_names pemi2.6 pemi2-pi.1)
set(page_sections 6 1)
set(translated_pages ${page_names})
list(TRANSFORM translated_pages PREPEND "${po4a_out}/man/ja/")
list(TRANSFORM translated_pages APPEND .in)
add_custom_command(
  OUTPUT ${translated_pages}
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${po4a_out}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${po4a_out}"
  COMMAND "${PEMI2_PO4A}" --quiet --no-update --keep 100 --srcdir "${PROJECT_SOURCE_DIR}"
          --destdir "${po4a_out}" "${man_po}/po4a.cfg"
  DEPENDS "${man_po}/po4a.cfg" "${man_po}/ja.po" "${man_po}/ja.add"
          "${packaging_src}/pemi2.6.in" "${packaging_src}/pemi2-pi.1.in"
  VERBATIM)
set(japanese_pages)
foreach(name section IN ZIP_LISTS page_names page_sections)
  set(page_out "${packaging_out}/man/ja/man${section}/${name}")
  add_custom_command(
    OUTPUT "${page_out}"
    COMMAND ${CMAKE_COMMAND} "-Dpage_in=${po4a_out}/man/ja/${name}.in" "-Dpage_out=${page_out}"
            "-DPROJECT_VERSION=${PROJECT_VERSION}" "-DPEMI2_RELEASE_DATE=${PEMI2_RELEASE_DATE}"
            "-DPEMI2_FULL_DATADIR=${PEMI2_FULL_DATADIR}" -P "${PROJECT_SOURCE_DIR}/cmake/configure_page.cmake"
    DEPENDS ${translated_pages} "${PROJECT_SOURCE_DIR}/cmake/configure_page.cmake"
    VERBATIM)
  list(APPEND japanese_pages "man/ja/man${section}/${name}")
endforeach()
pemi2_compress(compressed_japanese "${packaging_out}/gz/ja" ${japanese_pages})
add_custom_target(pemi2_packaging_texts ALL DEPENDS ${compressed} ${compressed_japanese})

install(TARGETS pemi2 RUNTIME DESTINATION "${PEMI2_INSTALL_GAMESDIR}")
install(TARGETS pemi2-pi RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PEMI2_SPLASH_PI}" DESTINATION "${PEMI2_INSTALL_DATADIR}")
if(IS_ABSOLUTE "${PEMI2_INSTALL_GAMESDIR}")
  set(exec_dir "${PEMI2_INSTALL_GAMESDIR}")
else()
  set(exec_dir "\${CMAKE_INSTALL_PREFIX}/${PEMI2_INSTALL_GAMESDIR}")
endif()
install(CODE "set(pemi2_entry \"${translated_out}/pemi2.desktop\")
set(pemi2_entry_name ${PEMI2_APP_ID}.desktop)
set(pemi2_entry_dir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
set(pemi2_exec \"${exec_dir}/pemi2\")")
install(SCRIPT "${PROJECT_SOURCE_DIR}/cmake/install_desktop_entry.cmake")
install(FILES "${translated_out}/pemi2.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo"
        RENAME "${PEMI2_APP_ID}.metainfo.xml")
foreach(size ${PEMI2_ICON_SIZES})
  install(FILES "${PEMI2_ICON_DIR}/${size}x${size}/pemi2.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
          RENAME "${PEMI2_APP_ID}.png")
endforeach()
install(FILES "${packaging_out}/gz/pemi2.6.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
install(FILES "${packaging_out}/gz/pemi2-pi.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${packaging_out}/gz/ja/pemi2.6.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/ja/man6")
install(FILES "${packaging_out}/gz/ja/pemi2-pi.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/ja/man1")
# The player's README (how to play, the files, the options), not the developers', in English
# and in Japanese.
install(FILES "${packaging_src}/README" "${packaging_src}/README.ja" "${packaging_src}/copyright"
              "${packaging_out}/gz/changelog.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
# Lintian's overrides: the warnings that the layout above raises on purpose, each with why.
install(FILES "${packaging_src}/lintian-overrides" DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides"
        RENAME pemi2)
