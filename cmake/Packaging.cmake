# What an install carries besides the program, its tools, data and desktop files (those install
# rules sit with their targets), and the Debian package CPack makes of an install:
#   cpack -G DEB    (from the build tree; scripts/package.sh builds one from scratch)
# The package installs under /usr: /usr/bin/vantrel finds its data in /usr/share/vantrel/.

# The licence texts that ship: the project's own (LICENSE or COPYING at the root) and those of
# the data in assets/, in share/doc/vantrel/ beside Debian's copyright file, which holds them all.
file(GLOB licence_files LIST_DIRECTORIES false CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/LICENSE* ${PROJECT_SOURCE_DIR}/LICENCE* ${PROJECT_SOURCE_DIR}/COPYING*
     ${PROJECT_SOURCE_DIR}/assets/*LICENSE* ${PROJECT_SOURCE_DIR}/assets/*LICENCE*)
list(SORT licence_files)
set(copyright "Vantrel, a progress tracker for Lingo in an Archipelago multiworld.\n")
string(APPEND copyright "Copyright: the Vantrel developers.\n")
foreach(licence IN LISTS licence_files)
  file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${licence})
  file(READ ${licence} text)
  string(APPEND copyright "\nThe licence of ${name}:\n\n${text}")
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/copyright "${copyright}")
set(VANTREL_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/vantrel)
install(FILES README.md ${PROJECT_BINARY_DIR}/copyright ${licence_files}
        DESTINATION ${VANTREL_INSTALL_DOCDIR})

set(VANTREL_PACKAGE_MAINTAINER "The Vantrel developers" CACHE STRING
    "The Maintainer field of the Debian package: a name and <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR "The Vantrel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "${VANTREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories the install makes are world-readable whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# vantrel_VERSION_ARCH.deb; its dependencies are the packages of the shared libraries the
# programs link (dpkg-shlibdeps), so apt installs exactly what the tracker needs.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The system's trusted roots, for servers reached over wss://.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
# Somewhere to keep room passwords (any Secret Service will do).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The summary above is the description's first line; these lines follow it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Vantrel runs beside the puzzle game Lingo when the game is played as one
world of an Archipelago multiworld randomizer. It follows your slot on the
Archipelago server as a tracker only, never sending checks, and shows a map
of the game with one marker per area, coloured by whether the area's
unchecked locations are in reach now, and a list of the game's achievements.")
include(CPack)
