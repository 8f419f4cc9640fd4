# The Debian package (cpack -G DEB): what cmake --install puts under /usr, plus the copyright
# file and a changelog. Its dependencies come from the binaries (dpkg-shlibdeps).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/changelog > ${changelog}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog)
add_custom_target(package_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(DIRMGR_MAINTAINER "dirmgr maintainers <maintainers@users.noreply.c-seed-e6759a8f.example>"
    CACHE STRING "The package's Maintainer field")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dirmgr)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen directory and file manager for the terminal")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "dirmgr picks one of ten menu items (make or change a directory, list
directories, copy, move, show or delete files, remove a directory, show the
tree, quit) and hands the work to dircmd, the command interpreter that comes
with it. The screen is an 80x25 PC display in a text mode and two graphics
modes, drawn with sixel or kitty graphics where the terminal has them.

dirmgr-script runs the manager from a key script and writes the screen as
text and PNG.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DIRMGR_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
