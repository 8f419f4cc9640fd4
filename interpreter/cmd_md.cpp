#include <sys/stat.h>

#include "host/dospath.h"
#include "interpreter/commands.h"
#include "interpreter/critical.h"
#include "interpreter/errors.h"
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
    "A name that exists in any mix of case is not made again, and none of the names\n"
    "DOS keeps for its devices is made: CON, PRN, AUX, NUL, CLOCK$, COM1 to COM9,\n"
    "LPT1 to LPT9, with or without an extension.";

int Md(const Invocation& inv) {
  if (!ArgumentCount(inv, 1, 1)) return 1;
  auto p = ResolveDrive(inv.args[0], true);
  if (!p) return 1;
  // A directory named as a device would be taken for the device by any program that knows
  // the names, so DOS never made one.
  std::string_view named = inv.args[0];
  while (!named.empty() && host::IsDosSeparator(named.back())) named.remove_suffix(1);
  const std::string_view last = host::SplitDosPath(named).last;
  if (p->error != host::DosPathError::None || p->exists || host::IsReservedDeviceName(last)) {
    Message("Unable to create directory");
    return 1;
  }
  Attempt made = Retrying(p->drive, true, [&] { return mkdir(p->hostPath.c_str(), 0777) == 0; });
  if (!made.ok && !made.device) Message(DeniedOr(made.error, "Unable to create directory"));
  return made.ok ? 0 : 1;
}

}  // namespace

const Command kMd{"MD", "MKDIR", "", kHelp, Md, Joining::OnePath};

}  // namespace dircmd
