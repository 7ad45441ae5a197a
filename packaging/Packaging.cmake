# What an install carries besides the program, its tools, data and desktop files (those install
# rules sit with their targets), and the Debian package CPack makes of an install:
#   cpack -G DEB    (from the build tree; packaging/package.sh builds one from scratch)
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

# The Maintainer field: a name and an address (packaging/package.sh takes $DEBFULLNAME <$DEBEMAIL>
# when they are set, as Debian's own tools do).
set(VANTREL_PACKAGE_MAINTAINER "The Vantrel developers <vantrel@example.org>" CACHE STRING
    "The Maintainer field of the Debian package: Name <address>")
# Build trees configured before keep the old default, a name without an address.
if(VANTREL_PACKAGE_MAINTAINER STREQUAL "The Vantrel developers")
  set(VANTREL_PACKAGE_MAINTAINER "The Vantrel developers <vantrel@example.org>" CACHE STRING
      "The Maintainer field of the Debian package: Name <address>" FORCE)
endif()
if(NOT VANTREL_PACKAGE_MAINTAINER MATCHES "^[^<>]*[^<> ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "VANTREL_PACKAGE_MAINTAINER must read 'Name <user@host.domain>', not "
                      "'${VANTREL_PACKAGE_MAINTAINER}'")
endif()

# The change log of the releases, in Debian's format, which a package of its own making (a
# native one) ships as changelog.gz. Its newest entry must be this release's.
set(changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} changelog_lines)
list(GET changelog_lines 0 newest_entry)
if(NOT newest_entry MATCHES "^vantrel \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog has no entry for ${PROJECT_VERSION} at its top: "
                      "'${newest_entry}'")
endif()
# The release's date, from the newest entry's closing line, is the date of everything made from
# the sources (the manual pages), so that a package built twice is the same.
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^ -- .*>  (.+)$")
    set(release_date "${CMAKE_MATCH_1}")
    break()
  endif()
endforeach()
execute_process(COMMAND date --date=${release_date} +%s OUTPUT_VARIABLE release_epoch
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

find_program(VANTREL_GZIP gzip REQUIRED)
find_program(VANTREL_HELP2MAN help2man REQUIRED)
set(changelog_gz ${PROJECT_BINARY_DIR}/changelog.gz)
# Compressed as Debian wants its documentation: gzip's best, without a name or time inside.
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E copy ${changelog} ${PROJECT_BINARY_DIR}/changelog
  COMMAND ${VANTREL_GZIP} -9nf ${PROJECT_BINARY_DIR}/changelog
  DEPENDS ${changelog}
  COMMENT "Compressing the change log" VERBATIM)

# A manual page for each program, made by help2man from its --help and --version (which need no
# display) and compressed the same way. A program that is installed needs a line here.
set(VANTREL_SUMMARY_vantrel "progress tracker for Lingo in an Archipelago multiworld")
set(VANTREL_SUMMARY_vantrel-dump "print the world read from Lingo's data files as JSON")
set(VANTREL_SUMMARY_vantrel-map "lay out and draw the map of a Lingo world")
set(VANTREL_SUMMARY_vantrel-reach "print which locations of a Lingo slot are in reach")
set(VANTREL_SUMMARY_vantrel-watch "follow a Lingo slot on an Archipelago server without a window")
get_property(programs GLOBAL PROPERTY VANTREL_INSTALLED_PROGRAMS)
set(manual_pages)
foreach(program IN LISTS programs)
  if(NOT DEFINED VANTREL_SUMMARY_${program})
    message(FATAL_ERROR "packaging/Packaging.cmake: ${program} has no summary for its manual page")
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${release_epoch}
            ${VANTREL_HELP2MAN} --no-info --section=1 "--name=${VANTREL_SUMMARY_${program}}"
            --output=${page} $<TARGET_FILE:${program}>
    COMMAND ${VANTREL_GZIP} -9nf ${page}
    DEPENDS ${program}
    COMMENT "Making the manual page of ${program}" VERBATIM)
  list(APPEND manual_pages ${page}.gz)
endforeach()
add_custom_target(vantrel_documentation ALL DEPENDS ${changelog_gz} ${manual_pages})
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${changelog_gz} DESTINATION ${VANTREL_INSTALL_DOCDIR})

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
# programs link (dpkg-shlibdeps), so apt installs exactly what the tracker needs, and the
# system's trusted roots, which wss:// servers are checked against.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Programs in /usr/bin (the section games is for programs in /usr/games).
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates")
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
