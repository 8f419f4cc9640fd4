# The directory manager in the user's terminal.
if(TARGET dirmgr_program AND TARGET dirmgr_terminal)
  add_executable(dirmgr ${CMAKE_CURRENT_LIST_DIR}/dirmgr.cpp)
  target_compile_definitions(dirmgr PRIVATE DIRMGR_VERSION="${PROJECT_VERSION}")
  target_link_libraries(dirmgr PRIVATE dirmgr_program dirmgr_terminal)
endif()
