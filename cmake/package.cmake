# `cpack -G DEB` in a build tree makes pemi2_<version>_<arch>.deb of what install.cmake
# installs. Configured with the prefix /usr, its files land in Debian's places for a game
# (scripts/package.sh does that).
set(CPACK_PACKAGE_NAME pemi2)
set(CPACK_PACKAGE_VENDOR "pemi2 maintainers")
set(CPACK_PACKAGE_CONTACT "${PEMI2_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "port of the PC-9801 action game PEMIROKU 2 -Sink or Swim-")
# One string: CMake would read a semicolon in it as a list's separator.
set(CPACK_PACKAGE_DESCRIPTION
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

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # pemi2_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
