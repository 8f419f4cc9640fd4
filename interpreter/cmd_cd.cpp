/*
 * Shows the current directory, or changes it with chdir, which acts on the whole process.
 */
#include <unistd.h>

#include <cerrno>

#include "host/base/host_path.h"
#include "interpreter/commands.h"
#include "interpreter/errors.h"
#include "interpreter/output.h"
#include "interpreter/select.h"

namespace dircmd {
namespace {

const char kHelp[] =
    "Shows or changes the current directory.\n"
    "\n"
    "CD [path]\n"
    "CHDIR [path]\n"
    "\n"
    "Without a path it shows the current directory.";

int Cd(const Invocation& inv) {
  if (!ArgumentCount(inv, 0, 1)) return 1;
  // A bare drive such as "C:" (two characters, the second a colon) only shows the directory; it
  // must still resolve.
  if (inv.args.empty() || (inv.args[0].size() == 2 && inv.args[0][1] == ':')) {
    if (!inv.args.empty() && !ResolveDrive(inv.args[0], false)) return 1;
    Out().line(Visible(DosDirectoryName(".")));
    return 0;
  }
  auto p = ResolveDrive(inv.args[0], false);
  if (!p) return 1;
  int err = ENOENT;
  // A path that did not resolve brings its own lookup error; the other branches take errno before
  // another call can change it.
  if (p->error != host::DosPathError::None) {
    err = p->lookupError;
  } else if (!base::IsDirectory(p->hostPath)) {
    err = errno;
  } else if (chdir(p->hostPath.c_str()) != 0) {
    err = errno;
  } else {
    return 0;
  }
  Message(DeniedOr(err, "Invalid directory"));
  return 1;
}

}  // namespace

const Command kCd{"CD", "CHDIR", "", kHelp, Cd, Joining::OnePath};

}  // namespace dircmd
