/*
 * Deletes the files that a name or mask selects. Select makes the list, a whole directory is
 * confirmed by a key, and each name is then unlinked relative to one directory descriptor opened
 * beforehand. A refused file makes the command return 1 but the loop goes on, while an interrupt
 * or a device failure ends it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/base/unique_fd.h"
#include "interpreter/commands.h"
#include "interpreter/critical.h"
#include "interpreter/errors.h"
#include "interpreter/keyboard.h"
#include "interpreter/output.h"
#include "interpreter/progress.h"
#include "interpreter/select.h"
#include "interpreter/signals.h"

namespace dircmd {
namespace {

const char kHelp[] =
    "Deletes files.\n"
    "\n"
    "DEL [path]name\n"
    "ERASE [path]name\n"
    "\n"
    "  name  a file, or a mask with * and ?; a directory means all its files.\n"
    "        Deleting all the files of a directory asks \"Are you sure (Y/N)?\" first.\n"
    "        Directories themselves are never deleted (see RD).\n"
    "A mask leaves hidden files (names that begin with a dot) alone unless it begins\n"
    "with a dot itself. A read-only file (one its owner or the user may not write) is\n"
    "not deleted: \"Access denied\", and the other files are.";

int Del(const Invocation& inv) {
  if (!ArgumentCount(inv, 1, 1)) return 1;
  Selection sel;
  SelectFailure failure = Select(inv.args[0], true, sel);
  if (failure != SelectFailure::None) {
    ReportSelectFailure(failure);
    return 1;
  }
  // Any answer but Y returns 1 before anything is touched.
  if (sel.wholeDirectory) {
    Message("All files in directory will be deleted!");
    if (AskKey("Are you sure (Y/N)?", "YN") != 'Y') return 1;
  }
  if (sel.entries.empty()) {
    Message("File not found");
    return 1;
  }
  // The names in `sel.entries` are looked up relative to this descriptor, so the path is not
  // walked again for each file.
  base::UniqueFd dir;
  Attempt opened = Retrying(sel.drive, false, [&] {
    dir.reset(open(sel.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.valid();
  });
  if (!opened.ok) {
    if (!opened.device) ReportError(opened.error, "Path not found");
    return 1;
  }
  bool failed = false;
  Progress progress;
  size_t done = 0;
  for (const DirEntry& entry : sel.entries) {
    progress.advance([&] {
      return ProgressLine{
          "", "Deleted " + GroupDigits(done) + " of " + GroupDigits(sel.entries.size()) + " files"};
    });
    ++done;
    const std::string& name = entry.name;
    if (Interrupted()) {
      failed = true;
      break;
    }
    // The host lets the directory's owner remove any file in it; DOS kept a read-only one.
    struct stat st {};
    // A link is judged by itself, not by what it names, because unlinkat removes the link. When
    // the look fails, unlinkat runs anyway and its error gives the message.
    if (fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        IsReadOnlyFile(dir.get(), name.c_str(), st)) {
      ReportError(EACCES, "", name);
      failed = true;
      continue;
    }
    // With flags 0 unlinkat refuses a directory, so one that took a file's name since the
    // selection stays.
    Attempt gone =
        Retrying(sel.drive, true, [&] { return unlinkat(dir.get(), name.c_str(), 0) == 0; });
    if (gone.ok) continue;
    failed = true;
    if (gone.device) break;  // a failing disk fails the rest of the command too
    // A name that has vanished keeps "File not found"; any other error, such as EISDIR or EBUSY,
    // is reported as EACCES.
    ReportError(gone.error == ENOENT ? ENOENT : EACCES, "File not found", name);
  }
  return failed ? 1 : 0;
}

}  // namespace

const Command kDel{"DEL", "ERASE", "", kHelp, Del, Joining::OnePath};

}  // namespace dircmd
