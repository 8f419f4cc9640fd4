#pragma once
#include <string>

#include "host/machine.h"

namespace program {

struct RunResult {
  int exitCode = 0;  // 1 when the program ended with an error report
  // The machine stopped under the program (a test script ran out, the terminal went away)
  // rather than the program ending by itself.
  bool halted = false;
  // ... and it stopped while a command ran, which was ended.
  bool commandInterrupted = false;
  // The error report line, when the program ended with one.
  std::string errorReport;
  // ... and what it means, in words ("cannot write CONFIG.DTA in /srv/ro: access denied").
  std::string errorInWords;
};

// Runs the directory manager on a machine until it ends.
RunResult RunDirectoryManager(host::Machine machine);

}  // namespace program
