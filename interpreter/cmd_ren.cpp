/*
 * Renames what a name or mask selects, within the directory it was found in. The whole selection
 * is gathered before the first rename, so a file that gets a new name is not met again under it.
 * Each entry is then checked against existing names and renamed on its own; one failure sets the
 * exit status to 1, but the rest still go ahead.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "host/base/host_path.h"
#include "host/base/same_file.h"
#include "interpreter/commands.h"
#include "interpreter/critical.h"
#include "interpreter/errors.h"
#include "interpreter/output.h"
#include "interpreter/select.h"
#include "interpreter/wildcard.h"

namespace dircmd {
namespace {

const char kHelp[] =
    "Renames files.\n"
    "\n"
    "REN [path]name newname\n"
    "RENAME [path]name newname\n"
    "\n"
    "  name     a file or directory, or a mask with * and ?\n"
    "  newname  a name in the same directory, or a mask such as *.BAK\n"
    "An existing name, in any mix of case, is never replaced. A mask leaves hidden\n"
    "files (names that begin with a dot) alone unless it begins with a dot itself;\n"
    "a read-only file may be renamed, as DOS let it be.";

int Ren(const Invocation& inv) {
  if (!ArgumentCount(inv, 2, 2)) return 1;
  const std::string& newName = inv.args[1];
  // Rejects anything that could point to another directory or drive, since the new name is
  // appended to sel.dir.
  if (newName.find_first_of("/\\:") != std::string::npos) {
    Message("Invalid parameter - " + newName);
    return 1;
  }
  Selection sel;
  SelectFailure failure = Select(inv.args[0], false, sel);
  if (failure == SelectFailure::None && sel.entries.empty()) failure = SelectFailure::FileNotFound;
  if (failure != SelectFailure::None) {
    ReportSelectFailure(failure);
    return 1;
  }
  bool failed = false;
  for (const DirEntry& entry : sel.entries) {
    const std::string& name = entry.name;
    std::string to = HasWildcards(newName) ? ApplyMask(newName, name) : newName;
    std::string from = JoinPath(sel.dir, name);
    // Only a change of case may land on a name that exists already.
    std::string existing = host::FindName(sel.dir, to);
    // With readme.txt renamed to README.TXT, existing is the source itself, so the rename goes on;
    // any other file under that name stops it.
    if (!existing.empty() && !base::SameFile(from.c_str(), JoinPath(sel.dir, existing).c_str())) {
      Message("Duplicate file name or file not found");
      failed = true;
      continue;
    }
    std::string target = JoinPath(sel.dir, to);
    // A change of case renames onto a name that does not exist exactly, so nothing is ever
    // replaced; renaming a file to its own name is done already.
    Attempt renamed = Retrying(sel.drive, true, [&] {
      // The call returns an error number, 0 for success, and errno carries it out of the lambda.
      errno = base::RenameWithoutReplacing(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str());
      return errno == 0 || (errno == EEXIST && existing == to);
    });
    if (!renamed.ok) {
      if (!renamed.device) {
        Message(DeniedOr(renamed.error, "Duplicate file name or file not found"));
      }
      failed = true;
    }
  }
  return failed ? 1 : 0;
}

}  // namespace

const Command kRen{"REN", "RENAME", "", kHelp, Ren};

}  // namespace dircmd
