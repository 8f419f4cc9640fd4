# The directory manager in a window of its own (installed with its page by install.cmake),
# with its desktop entry and icon.
add_executable(dirmgr-window ${CMAKE_CURRENT_LIST_DIR}/dirmgr_window.cpp)
target_link_libraries(dirmgr-window PRIVATE dirmgr_program dirmgr_window dirmgr_version)

# The desktop entry, and its icon drawn from the mode-9 title by the program itself on the
# headless machine, at the sizes desktops look for.
if(TARGET dirmgr-script AND TARGET dircmd)
  add_executable(make-icon ${PROJECT_SOURCE_DIR}/frontends/window/tools/make_icon.cpp)
  target_link_libraries(make-icon PRIVATE dirmgr_headless)
  set(TITLE_PNG ${CMAKE_CURRENT_BINARY_DIR}/title-mode9.png)
  add_custom_command(
    OUTPUT ${TITLE_PNG}
    COMMAND ${CMAKE_COMMAND} -DSCRIPT=$<TARGET_FILE:dirmgr-script> -DDIRCMD=$<TARGET_FILE:dircmd>
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/title-work -DOUT=${TITLE_PNG}
            -P ${PROJECT_SOURCE_DIR}/desktop/title-picture.cmake
    DEPENDS dirmgr-script dircmd ${PROJECT_SOURCE_DIR}/desktop/title-picture.cmake
    COMMENT "Drawing the mode-9 title for the icon")
  set(ICONS "")
  foreach(size 48 128 256)
    set(icon ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/dirmgr-window.png)
    add_custom_command(
      OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}
      COMMAND make-icon ${TITLE_PNG} ${icon} ${size}
      DEPENDS make-icon ${TITLE_PNG})
    list(APPEND ICONS ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT window)
  endforeach()
  add_custom_target(dirmgr-window-icons ALL DEPENDS ${ICONS})
  # The same picture on the window itself.
  set(WINDOW_ICON ${CMAKE_CURRENT_BINARY_DIR}/window_icon.cpp)
  add_custom_command(OUTPUT ${WINDOW_ICON} COMMAND make-icon ${TITLE_PNG} ${WINDOW_ICON} 64
                     DEPENDS make-icon ${TITLE_PNG})
  target_sources(dirmgr-window PRIVATE ${WINDOW_ICON})
  target_compile_definitions(dirmgr-window PRIVATE DIRMGR_WINDOW_ICON)
  install(FILES ${PROJECT_SOURCE_DIR}/desktop/dirmgr-window.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT window)
endif()
