# The manual page, the copyright and the Debian package.

find_program(GZIP_PROGRAM gzip REQUIRED)
set(manual ${CMAKE_BINARY_DIR}/szamolas.6.gz)
set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
# -n leaves the name and time out, so the same sources give the same bytes.
add_custom_command(OUTPUT ${manual}
  COMMAND ${GZIP_PROGRAM} -9 -n -c ${CMAKE_SOURCE_DIR}/doc/szamolas.6 > ${manual}
  DEPENDS doc/szamolas.6 VERBATIM)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${GZIP_PROGRAM} -9 -n -c ${CMAKE_SOURCE_DIR}/doc/changelog > ${changelog}
  DEPENDS doc/changelog VERBATIM)
add_custom_target(package_documents ALL DEPENDS ${manual} ${changelog})

install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES doc/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME szamolas)
set(SZAMOLAS_MAINTAINER "szamolas developers <szamolas@example.org>" CACHE STRING
    "Maintainer of the Debian package, name and e-mail address")
set(CPACK_PACKAGE_CONTACT "${SZAMOLAS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "timed mental arithmetic drill for pupils, in Hungarian")
set(CPACK_PACKAGE_DESCRIPTION
    "A terminal program that poses timed random arithmetic tasks of eight kinds\non eight levels or on custom ranges, and grades the run from 1 to 5.")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
