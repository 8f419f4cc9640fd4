/*
 * Prints the version line between two empty lines; DIRMGR_VERSION must be a string literal to be
 * joined to the text.
 */
#include "dirmgr_version.h"
#include "interpreter/commands.h"
#include "interpreter/output.h"

namespace dircmd {
namespace {

const char kHelp[] =
    "Shows the version of the command interpreter.\n"
    "\n"
    "VER";

int Ver(const Invocation&) {
  Out().line("");
  Out().line("dircmd version " DIRMGR_VERSION);
  Out().line("");
  return 0;
}

}  // namespace

const Command kVer{"VER", nullptr, "", kHelp, Ver};

}  // namespace dircmd
