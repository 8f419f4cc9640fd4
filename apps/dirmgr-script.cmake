# The program on the headless machine, driven by a key script.
if(TARGET dirmgr_program)
  add_executable(dirmgr-script ${CMAKE_CURRENT_LIST_DIR}/dirmgr_script.cpp)
  target_compile_definitions(dirmgr-script PRIVATE DIRMGR_VERSION="${PROJECT_VERSION}")
  target_link_libraries(dirmgr-script PRIVATE dirmgr_program)
endif()
