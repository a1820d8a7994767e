# The Debian package: `cpack -G DEB` in a build folder (scripts/package does it from an optimised
# build) makes rallyshot_VERSION_amd64.deb with the program in /usr/games, the content in
# /usr/share/games/rallyshot, the desktop entry, the icons, the manual page and the copyright.
set(RS_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/rallyshot)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${RS_DOC_DIR})
set(RS_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${RS_CHANGELOG}
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${RS_CHANGELOG}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog COMMENT "Compressing the package's changelog")
add_custom_target(rallyshot-changelog ALL DEPENDS ${RS_CHANGELOG})
install(FILES ${RS_CHANGELOG} DESTINATION ${RS_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rallyshot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Rallyshot developers")
set(CPACK_PACKAGE_CONTACT "Rallyshot developers <dev@rallyshot.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D runner: aim arcing shots to grow a crowd")
# The summary is the first line of the package's description; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The character runs a fixed track carrying a gun that fires
 arcing shots on a timer. Drag the mouse, a finger or a gamepad stick to
 aim: figures hit where a shot lands join the crowd, obstacles knock them
 out, and at the end the crowd jumps onto a high striker. Coins pay for
 upgrades and skins in the store.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://rallyshot.invalid/")
# The shared libraries the program links come from dpkg-shlibdeps; the sound library is opened at
# run time and the font and the software GL driver are files, so those are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-mixer-2.0-0, fonts-dejavu-core, libgl1-mesa-dri, libegl-mesa0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
