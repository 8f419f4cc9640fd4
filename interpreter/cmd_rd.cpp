/*
 * Removes one directory after checking, in this order, that the path resolves, that it is a
 * directory and that it is not the current one. Only then is rmdir tried, which itself refuses a
 * directory with entries.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/base/same_file.h"
#include "interpreter/commands.h"
#include "interpreter/critical.h"
#include "interpreter/errors.h"
#include "interpreter/output.h"
#include "interpreter/select.h"

namespace dircmd {
namespace {

const char kHelp[] =
    "Removes an empty directory.\n"
    "\n"
    "RD path\n"
    "RMDIR path\n"
    "\n"
    "The current directory is never removed.";

constexpr char kCannotRemove[] = "Invalid path, not directory, or directory not empty";

int Rd(const Invocation& inv) {
  if (!ArgumentCount(inv, 1, 1)) return 1;
  auto p = ResolveDrive(inv.args[0], true);
  if (!p) return 1;
  struct stat target {
  }, current{};
  const bool found =
      p->error == host::DosPathError::None && stat(p->hostPath.c_str(), &target) == 0;
  if (!found || !S_ISDIR(target.st_mode)) {
    // errno still belongs to the failed stat here; a path that exists but is no directory has no
    // error, hence 0.
    const int err = found ? 0 : p->error == host::DosPathError::None ? errno : p->lookupError;
    Message(DeniedOr(err, kCannotRemove));
    return 1;
  }
  // Compares the files behind both paths, not their spelling, so "." is caught as well.
  if (stat(".", &current) == 0 && base::SameFile(current, target)) {
    Message("Attempt to remove current directory - " + inv.args[0]);
    return 1;
  }
  Attempt removed = Retrying(p->drive, true, [&] { return rmdir(p->hostPath.c_str()) == 0; });
  if (!removed.ok && !removed.device) {
    Message(DeniedOr(removed.error, kCannotRemove));
  }
  return removed.ok ? 0 : 1;
}

}  // namespace

const Command kRd{"RD", "RMDIR", "", kHelp, Rd, Joining::OnePath};

}  // namespace dircmd
