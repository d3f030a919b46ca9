# `cpack -G DEB` in a build tree makes pemi2_<version>_<arch>.deb of what install.cmake
# installs and pemi2-scores_<version>_<arch>.deb of what install_scores.cmake does.
# Configured with the prefix /usr, their files land in Debian's places (scripts/package.sh
# does that).
set(CPACK_PACKAGE_NAME pemi2)
set(CPACK_PACKAGE_VENDOR "pemi2 maintainers")
set(CPACK_PACKAGE_CONTACT "${PEMI2_PACKAGE_MAINTAINER}")
# Each package's summary is the first line of its own description: CPack would put a
# CPACK_PACKAGE_DESCRIPTION_SUMMARY before both.
set(PEMI2_GAME_SUMMARY "port of the PC-9801 action game PEMIROKU 2 -Sink or Swim-")
# One string: CMake would read a semicolon in it as a list's separator.
set(PEMI2_GAME_DESCRIPTION
    "Steer the yellow disc with the mouse and dodge the balls that bounce around the
640 x 400, 16-colour field. Another ball comes in from the edge about every
1.2 seconds, aimed near the disc, up to 26; about 12 seconds after the field
is full a new round clears it to one ball, adds its bonus and sends faster
balls, up to round 5. The score grows every frame, the faster the more balls
are out; a ball or the border touching the disc ends the game, and the best
score is kept. A faithful port of the PC-9801 DOS game, at the machine's own
56.42 frames a second, with a headless runner for scripted, recorded games and
pemi2-pi, a tool for Pi images.")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game scores)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME pemi2)
set(CPACK_DEBIAN_GAME_DESCRIPTION
    "${PEMI2_GAME_SUMMARY}\n${PEMI2_GAME_DESCRIPTION}")
set(CPACK_DEBIAN_SCORES_PACKAGE_NAME pemi2-scores)
set(CPACK_DEBIAN_SCORES_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SCORES_DESCRIPTION
    "world score table for pemi2 that ranks only games it has played
A server for the score attack of pemi2, the port of the PC-9801 game PEMIROKU 2
-Sink or Swim-. It deals runs (the clock a game starts from) to players,
takes each game's replay, plays it again in a confined child process with
limits on CPU time and memory, and ranks it only when its own play gives
every claim: the score, the round, the frame log. It keeps all-time, daily
and latest tables in SQLite, or in PostgreSQL shared by any number of
servers and of workers on other machines, serves them as JSON and as a page
of its own, and serves the game's page, so play, watching and the tables
share one origin. A systemd unit runs it on the loopback address as a
dynamic user.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # <package>_<version>_<arch>.deb
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
