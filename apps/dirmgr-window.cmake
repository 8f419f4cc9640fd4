# The directory manager in a window of its own, with its desktop entry and icon.
if(TARGET dirmgr_program AND TARGET dirmgr_window)
  add_executable(dirmgr-window ${CMAKE_CURRENT_LIST_DIR}/dirmgr_window.cpp)
  target_link_libraries(dirmgr-window PRIVATE dirmgr_program dirmgr_window)
  target_compile_definitions(dirmgr-window PRIVATE DIRMGR_VERSION="${PROJECT_VERSION}")
  install(TARGETS dirmgr-window RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/dirmgr-window.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
