# cmake --install and the packages: each program on PATH with its manual page
# (docs/man/<program>.1), compressed as Debian keeps them, in the package's component: `dirmgr`
# for the terminal's programs, `window` for the window's (packaging/package.cmake). A new
# program is one more name here.
set(DIRMGR_PROGRAMS dirmgr dircmd dirmgr-script)
set(dirmgr-window_COMPONENT window)
if(TARGET dirmgr-window)
  list(APPEND DIRMGR_PROGRAMS dirmgr-window)
endif()

foreach(app ${DIRMGR_PROGRAMS})
  set(component dirmgr)
  if(DEFINED ${app}_COMPONENT)
    set(component ${${app}_COMPONENT})
  endif()
  install(TARGETS ${app} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  set(page ${PROJECT_SOURCE_DIR}/docs/man/${app}.1)
  set(packed ${CMAKE_CURRENT_BINARY_DIR}/man/${app}.1.gz)
  # -n: no name or time stamp inside, so the same page packs to the same bytes.
  add_custom_command(
    OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND gzip -9nc ${page} > ${packed}
    DEPENDS ${page}
    COMMENT "Compressing the manual page of ${app}")
  add_custom_target(${app}_manual ALL DEPENDS ${packed})
  install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()

# The notice files the program shows, in <prefix>/share/dirmgr where the programs find them
# from their own place (host/own_files.h); the build tree gets the same shape, so the
# programs run from it find them too.
set(DIRMGR_NOTICES ASPMSG.HLP WTY.HLP SWR.HLP)
foreach(notice ${DIRMGR_NOTICES})
  configure_file(${PROJECT_SOURCE_DIR}/demo/${notice} ${PROJECT_BINARY_DIR}/share/dirmgr/${notice}
                 COPYONLY)
  install(FILES ${PROJECT_SOURCE_DIR}/demo/${notice}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/dirmgr COMPONENT dirmgr)
endforeach()
