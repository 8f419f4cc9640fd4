#pragma once
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dospath.h"
#include "interpreter/dirscan.h"

namespace dircmd {

// Resolves a DOS path. A drive that is not ready goes through the critical-error handling
// (with Retry resolving again); an invalid drive gets its message. Both give nullopt, and
// so does Fail.
std::optional<host::DosPath> ResolveDrive(std::string_view dosPath, bool writing);

// What a command's file argument names: a directory and the names in it that it selects.
struct Selection {
  std::string dir;                // host directory, "." for the current one
  std::vector<DirEntry> entries;  // in ListingOrder of their names; may be empty
  bool wildcard = false;          // by a mask (or a whole directory), not one given name
  bool wholeDirectory = false;    // the argument named a directory, or a mask of everything
  char drive = 'C';
};

enum class SelectFailure { None, Reported, PathNotFound, FileNotFound, AccessDenied };

// `arg` is a path whose last component is a name or a mask. A name found without regard to
// case selects that one entry only; a mask selects every entry that matches, but hidden files
// only as MaskSelects allows; a directory selects all its entries (as the
// mask `*`). `filesOnly` leaves directories out. A directory that may not be searched or read
// is AccessDenied. Reading a directory that fails with a device error goes through the
// critical-error handling.
SelectFailure Select(std::string_view arg, bool filesOnly, Selection& out);
// The same with the names left in `names`, not yet sorted, and `out.entries` empty: for
// listings of directories of any size. `hiddenToo` lets a mask select hidden files too.
SelectFailure SelectNames(std::string_view arg, bool filesOnly, Selection& out, NameList& names,
                          bool hiddenToo = false);

// Prints the usual message for a failure of Select ("Path not found", "File not found",
// "Access denied").
void ReportSelectFailure(SelectFailure failure);

// The device a typed path names: NUL is the null device and CON the console, in either case,
// with or without a colon, in any directory ("C:\TMP\NUL"), unless a file or directory of
// that name exists there. Gives the host path of the device ("/dev/null", "/dev/tty"), or
// empty for any other path.
std::string DeviceFor(std::string_view dosPath);

// Whether the entry `name` of the directory `dirFd` (as for fstatat; `st` is what lstat says
// of it) is a read-only file, as DOS had them: a regular file that its owner may not write
// (as file servers show the read-only attribute, which holds for root too), or that the user
// may not write. A directory, a link or a device is none.
bool IsReadOnlyFile(int dirFd, const char* name, const struct stat& st);

// The host path of `name` in `dir`.
std::string JoinPath(const std::string& dir, const std::string& name);

// The absolute DOS form of a host directory ("C:\home\user").
std::string DosDirectoryName(const std::string& hostDir);
// The same for a file: its directory's form and its own name ("C:\home\user\a.txt").
std::string DosFileName(const std::string& hostPath);

}  // namespace dircmd
