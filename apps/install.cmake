# cmake --install: the three programs on PATH, each with its manual page.
foreach(app dirmgr dirmgr-script)
  if(TARGET ${app})
    install(TARGETS ${app} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# dircmd installs itself with the interpreter.
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/dirmgr.1 ${PROJECT_SOURCE_DIR}/docs/man/dircmd.1
              ${PROJECT_SOURCE_DIR}/docs/man/dirmgr-script.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
