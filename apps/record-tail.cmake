# The recording interpreter the command tests start in place of dircmd.
add_executable(record-tail ${PROJECT_SOURCE_DIR}/tests/tools/record_tail.cpp)
