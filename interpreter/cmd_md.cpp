#include <sys/stat.h>

#include <cerrno>

#include "interpreter/commands.h"
#include "interpreter/console.h"
#include "interpreter/output.h"
#include "interpreter/select.h"

namespace dircmd {
namespace {

const char kHelp[] =
    "Makes a directory.\n"
    "\n"
    "MD path\n"
    "MKDIR path\n"
    "\n"
    "A name that exists in any mix of case is not made again.";

int Md(const Invocation& inv) {
  if (inv.args.empty()) {
    Message("Required parameter missing");
    return 1;
  }
  if (inv.args.size() > 1) {
    Message("Too many parameters - " + inv.args[1]);
    return 1;
  }
  auto p = ResolveDrive(inv.args[0], true);
  if (!p) return 1;
  if (p->error != host::DosPathError::None || p->exists) {
    Message("Unable to create directory");
    return 1;
  }
  while (mkdir(p->hostPath.c_str(), 0777) != 0) {
    int code = CriticalCodeFor(errno, true);
    if (code >= 0 && CriticalError(code, p->drive, true) == CriticalAction::Retry) continue;
    if (code < 0) Message("Unable to create directory");
    return 1;
  }
  return 0;
}

}  // namespace

const Command kMd{"MD", "MKDIR", "", kHelp, Md};

}  // namespace dircmd
