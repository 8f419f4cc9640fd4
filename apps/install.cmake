# cmake --install and the package: each program on PATH with its manual page
# (docs/man/<program>.1), compressed as Debian keeps them. A new program is one more name here.
set(DIRMGR_PROGRAMS dirmgr dircmd dirmgr-script)
if(TARGET dirmgr-window)
  list(APPEND DIRMGR_PROGRAMS dirmgr-window)
endif()

foreach(app ${DIRMGR_PROGRAMS})
  install(TARGETS ${app} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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
  install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
