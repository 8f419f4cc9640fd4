# The Debian packages (cpack -G DEB), one per install component:
#   dirmgr         the terminal's programs, their pages and the notice files
#   dirmgr-window  the window program, its page, desktop entry and icons; needs dirmgr
# Each holds the copyright file and the changelog in its doc directory; its dependencies on
# libraries come from its binaries (dpkg-shlibdeps).
set(DIRMGR_MAINTAINER "dirmgr maintainers <maintainers@users.noreply.c-seed-e6759a8f.example>"
    CACHE STRING "The package's Maintainer field")

# The changelog's newest entry is this build's version, dated by its commit (or by
# SOURCE_DATE_EPOCH, or now, outside git).
set(DIRMGR_CHANGELOG_DATE "")
if(GIT_FOUND)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${GIT_EXECUTABLE} log -1 --format=%cd
            "--date=format-local:%a, %d %b %Y %H:%M:%S +0000"
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE DIRMGR_CHANGELOG_DATE
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
endif()
if(DIRMGR_CHANGELOG_DATE STREQUAL "")
  string(TIMESTAMP DIRMGR_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog
               @ONLY)
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog > ${changelog}
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog)
add_custom_target(package_changelog ALL DEPENDS ${changelog})

set(CPACK_COMPONENTS_ALL dirmgr)
if(TARGET dirmgr-window)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()
foreach(component ${CPACK_COMPONENTS_ALL})
  set(package dirmgr)
  if(component STREQUAL "window")
    set(package dirmgr-window)
  endif()
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${changelog}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME dirmgr)
set(CPACK_PACKAGE_VERSION ${DIRMGR_VERSION})
set(CPACK_DEBIAN_DIRMGR_PACKAGE_NAME dirmgr)
set(CPACK_DEBIAN_DIRMGR_DESCRIPTION
    "full-screen directory and file manager for the terminal
dirmgr picks one of ten menu items (make or change a directory, list
directories, copy, move, show or delete files, remove a directory, show the
tree, quit) and hands the work to dircmd, the command interpreter that comes
with it. The screen is an 80x25 PC display in a text mode and two graphics
modes, drawn with sixel or kitty graphics where the terminal has them.

dirmgr-script runs the manager from a key script and writes the screen as
text and PNG.")
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME dirmgr-window)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "dirmgr (= ${DIRMGR_VERSION})")
# Up to 0.1 the window came in the dirmgr package: its files move here on the upgrade.
set(CPACK_DEBIAN_WINDOW_PACKAGE_REPLACES "dirmgr (<< ${PROJECT_VERSION}+git)")
set(CPACK_DEBIAN_WINDOW_PACKAGE_BREAKS "dirmgr (<< ${PROJECT_VERSION}+git)")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION
    "full-screen directory and file manager in a window of its own
dirmgr-window shows the directory manager of the dirmgr package in a window,
pixel for pixel as the PC's monitor did, in its text mode and both graphics
modes. The desktop's menu starts it in the user's own folder for the program.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DIRMGR_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
