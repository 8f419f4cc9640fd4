#include <sys/stat.h>

#include "interpreter/commands.h"
#include "interpreter/critical.h"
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
  if (!ArgumentCount(inv, 1, 1)) return 1;
  auto p = ResolveDrive(inv.args[0], true);
  if (!p) return 1;
  if (p->error != host::DosPathError::None || p->exists) {
    Message("Unable to create directory");
    return 1;
  }
  Attempt made = Retrying(p->drive, true, [&] { return mkdir(p->hostPath.c_str(), 0777) == 0; });
  if (!made.ok && !made.device) Message("Unable to create directory");
  return made.ok ? 0 : 1;
}

}  // namespace

const Command kMd{"MD", "MKDIR", "", kHelp, Md, Joining::OnePath};

}  // namespace dircmd
