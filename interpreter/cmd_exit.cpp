/*
 * Ends nothing itself: it raises gExitRequested and returns 0 to its caller.
 */
#include "interpreter/commands.h"

namespace dircmd {
namespace {

const char kHelp[] =
    "Ends the command interpreter.\n"
    "\n"
    "EXIT";

int Exit(const Invocation&) {
  gExitRequested = true;
  return 0;
}

}  // namespace

const Command kExit{"EXIT", nullptr, "", kHelp, Exit};

}  // namespace dircmd
