#pragma once
#include <string>

#include "host/machine.h"

namespace program {

struct RunResult {
  int exitCode = 0;  // 1 when the program ended with an error report
  // The machine stopped under the program (a test script ran out, the terminal went away)
  // rather than the program ending by itself.
  bool halted = false;
  // The error report line, when the program ended with one.
  std::string errorReport;
};

// Runs the directory manager on a machine until it ends.
RunResult RunDirectoryManager(host::Machine machine);

}  // namespace program
