# What an installed Pictaro brings besides its binaries: the desktop entry's companions
# (software-centre metadata, manual page, shell completion, Debian's documentation
# files), and the Debian package made of all of it with CPack (scripts/package).
#
# Every path is relative to the install prefix, so `cmake --install --prefix ~/.local`
# and the package's /usr take the same files.

set(PICTARO_APP_ID com.varnhold.pictaro)
set(PICTARO_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

# Software-centre metadata. The screenshots and the home page live on the product host.
configure_file(${PICTARO_PACKAGING_DIR}/pictaro.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/${PICTARO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${PICTARO_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual page, written in scdoc's plain markup and turned into roff at build time.
# Without scdoc (a user's own build) the page is left out; scripts/package requires it.
find_program(PICTARO_SCDOC scdoc)
find_program(PICTARO_GZIP gzip)
if(PICTARO_SCDOC AND PICTARO_GZIP)
  set(manpage ${CMAKE_BINARY_DIR}/pictaro.1.gz)
  add_custom_command(OUTPUT ${manpage}
    COMMAND ${PICTARO_SCDOC} < ${CMAKE_SOURCE_DIR}/docs/pictaro.1.scd > pictaro.1
    COMMAND ${PICTARO_GZIP} -9nf pictaro.1
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/pictaro.1.scd
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Manual page pictaro(1)" VERBATIM)
  add_custom_target(pictaro_manpage ALL DEPENDS ${manpage})
  install(FILES ${manpage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "scdoc or gzip not found: the manual page is not built")
endif()

install(FILES ${PICTARO_PACKAGING_DIR}/pictaro.bash RENAME pictaro
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PICTARO_PACKAGING_DIR}/_pictaro
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# Debian's documentation files: the copyright, and the changelog compressed the way
# dpkg-deb and lintian expect (no name or time stamp in the gzip header).
if(PICTARO_GZIP)
  set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${PICTARO_GZIP} -9n -c ${PICTARO_PACKAGING_DIR}/changelog > ${changelog}
    DEPENDS ${PICTARO_PACKAGING_DIR}/changelog VERBATIM)
  add_custom_target(pictaro_changelog ALL DEPENDS ${changelog})
  install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pictaro)
endif()
install(FILES ${PICTARO_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pictaro)

# The Debian package. scripts/package passes the version the built program reports.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pictaro)
set(CPACK_PACKAGE_VENDOR Varnhold)
set(CPACK_PACKAGE_CONTACT "Pictaro developers <pictaro@${PICTARO_LINK_HOST}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen capture and recording with one hotkey")
set(CPACK_PACKAGE_DESCRIPTION
  "Pictaro sits in the notification area; one global hotkey captures the
screen, a framed region, a window, a control, a whole web page or the
colour of a pixel, and saves it as PNG, JPG, GIF or BMP, copies it to the
clipboard, prints it, uploads it, or starts and stops an MP4 recording.
The command pictaro --capture does the same from a shell or a key binding.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${PICTARO_LINK_HOST}/pictaro")
# dpkg-shlibdeps computes the dependencies from every binary the package holds: the
# browser engine's libraries come in through the module that links them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Recording runs ffmpeg and opening folders and links runs xdg-open; without them the
# program says what is missing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 0)
include(CPack)
