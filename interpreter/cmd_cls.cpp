/*
 * Clears the screen with two escape sequences: cursor to the top left, then erase the display.
 */
#include "interpreter/commands.h"
#include "interpreter/output.h"

namespace dircmd {
namespace {

const char kHelp[] =
    "Clears the screen.\n"
    "\n"
    "CLS";

int Cls(const Invocation&) {
  Out().write("\x1b[H\x1b[2J");
  return 0;
}

}  // namespace

const Command kCls{"CLS", nullptr, "", kHelp, Cls};

}  // namespace dircmd
