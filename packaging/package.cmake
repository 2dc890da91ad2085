# What `cmake --install` puts on the machine, and the Debian package made from it:
# `cpack -G DEB` in the build folder gives easter_VERSION-1_ARCH.deb.

# The manual page, compressed the way Debian ships them (no name or time stamp inside).
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(EASTER_MAN_PAGE ${PROJECT_BINARY_DIR}/easter.1.gz)
add_custom_command(
  OUTPUT ${EASTER_MAN_PAGE}
  COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${PROJECT_SOURCE_DIR}/easter.1 > ${EASTER_MAN_PAGE}
  DEPENDS ${PROJECT_SOURCE_DIR}/easter.1
  VERBATIM)
add_custom_target(easter_man_page ALL DEPENDS ${EASTER_MAN_PAGE})

set(EASTER_CHANGELOG ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${EASTER_CHANGELOG}
  COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${EASTER_CHANGELOG}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(easter_changelog ALL DEPENDS ${EASTER_CHANGELOG})

install(TARGETS easter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${EASTER_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${EASTER_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The package's own note to lintian, left out of a plain `cmake --install`.
if(EASTER_LINK_OPTIONS STREQUAL "-static")
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME easter
          COMPONENT package_notes EXCLUDE_FROM_ALL)
endif()

set(CPACK_GENERATOR DEB)
# The package holds the default component and the package's notes.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};easter;Unspecified;/" "${PROJECT_BINARY_DIR};easter;package_notes;/")
set(CPACK_PACKAGE_NAME easter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "The easter developers <maintainers@users.noreply.c-seed-7529916c.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "date of Easter Sunday for a year from 1582 to 2099")
# CPack puts the summary first and indents these lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "easter asks for a year and tells the date of Easter Sunday in the
Gregorian calendar, computed by Gauss's Easter procedure. It runs in a
terminal with the look and feel of an old 80x25 PC text-console program:
its dialogue, its reply line editor with insert and overwrite modes, and
its error reports. It also reads years from a file or a pipe and writes
the dialogue to a file.")
# The static build needs no shared library; a dynamic one gets its dependencies computed.
if(EASTER_LINK_OPTIONS STREQUAL "-static")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
