# DIRMGR_VERSION: the project's version and, in a git checkout, "+git" and the UTC date and
# time of the commit built, so that every new commit's package orders after the last one
# (0.1+git20261225.212052). Written into dirmgr_version.h for every program and used for
# the package.
set(DIRMGR_VERSION ${PROJECT_VERSION})
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${GIT_EXECUTABLE} log -1 --format=%cd
            --date=format-local:%Y%m%d.%H%M%S
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE commit_date
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_status
    ERROR_QUIET)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE git_dir
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  if(git_status EQUAL 0 AND commit_date MATCHES "^[0-9]+\\.[0-9]+$")
    set(DIRMGR_VERSION ${PROJECT_VERSION}+git${commit_date})
    # A new commit (or a checkout) configures again, so the version follows it.
    foreach(ref logs/HEAD HEAD)
      if(EXISTS ${git_dir}/${ref})
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                                                     ${git_dir}/${ref})
      endif()
    endforeach()
  endif()
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in
               ${PROJECT_BINARY_DIR}/generated/dirmgr_version.h @ONLY)
add_library(dirmgr_version INTERFACE)
target_include_directories(dirmgr_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
