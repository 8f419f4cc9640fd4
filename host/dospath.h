#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace host {

// DOS paths on the host file system.
//
// - `\` and `/` both separate components; a run of separators counts as one.
// - Drive C: is the host's root. "C:" alone, or "C:name", means the current directory
//   (the process's working directory). A path starting with a separator starts at the root
//   of the current drive, which is always C:.
// - A: and B: are floppy drives with no disk in them: DriveNotReady. Any other letter is
//   InvalidDrive. Drive letters are taken in either case.
// - Each component is first looked up exactly. When that name does not exist, the directory
//   is searched for names that equal it without regard to ASCII case (bytes 128-255 must
//   match exactly). When several names differ only in case, the one that is first in byte
//   order (strcmp) is taken, so "FOO" finds "Foo" before "foo".
// - Nothing else is changed: blanks, dots and bytes that are not UTF-8 stay as typed, so a
//   trailing blank is part of the name.
// - No host name holds a NUL byte: a path with one is PathNotFound, and no name is found for
//   it, rather than naming the path cut short at the NUL.
//
// Resolve serves both reading and creating: every component but the last must exist and be
// a directory (else PathNotFound); the last one may be missing, in which case it is kept as
// typed and `exists` is false. A caller that needs the object checks `exists`.
enum class DosPathError {
  None,
  InvalidDrive,   // a drive letter other than A, B, C, or a colon that is not after a letter
  DriveNotReady,  // A: or B:
  PathNotFound,   // a leading component is missing or is not a directory
};

struct DosPath {
  DosPathError error = DosPathError::None;
  char drive = 'C';                // the drive the path names, upper case
  std::string hostPath;            // set when error is None; relative paths stay relative
  bool exists = false;             // the last component exists (as hostPath names it)
  bool endsWithSeparator = false;  // typed with a trailing `\` or `/`
  // Why a component was not found (PathNotFound, or the last one when it does not exist):
  // the host's errno for it, so that a directory that may not be searched (EACCES) is told
  // from one that is missing (ENOENT, ENOTDIR). 0 otherwise.
  int lookupError = 0;
};

DosPath Resolve(std::string_view dosPath);

// `\` or `/`.
bool IsDosSeparator(char c);

// A DOS path cut after its last separator, or after its drive when it has none: the
// directory part keeps the separator, so that "\name" still names the root ("C:", "\",
// "a\b\"), and the last component is what follows ("" for a path that ends in a separator).
struct DosPathParts {
  std::string_view directory;
  std::string_view last;
};
DosPathParts SplitDosPath(std::string_view dosPath);

// The name in directory `dir` (a host path) that `name` denotes by the rules above: `name`
// itself when it exists, else the case-insensitive match first in byte order, else empty
// with errno saying why (ENOENT when no such name is there).
std::string FindName(const std::string& dir, std::string_view name);

// FindName for many names of one directory: the directory is read once, at the first name
// that does not exist exactly, and the answers are those of the directory as it was then.
// `readFirst` reads it at once and answers every name from it, so no name is looked up on
// its own (for many names, most of them new).
class NameFinder {
 public:
  explicit NameFinder(std::string dir, bool readFirst = false);
  std::string find(std::string_view name);  // as FindName

 private:
  void read();
  std::string dir_;
  bool read_ = false;
  bool readFirst_ = false;
  std::unordered_map<std::string, std::string> byUpperCase_;  // the first in byte order
  std::unordered_set<std::string> names_;                     // with readFirst
};

// The names DOS keeps for its devices: CON, PRN, AUX, NUL, CLOCK$, COM1 to COM9 and LPT1 to
// LPT9, in any case, alone or with a colon or an extension ("NUL:", "con.txt").
bool IsReservedDeviceName(std::string_view name);

// The device that a path's last component stands for: NUL is the null device and CON the
// console, in any case, with or without a colon, in any directory ("C:\TMP\NUL"). Gives
// the device's host path ("/dev/null", "/dev/tty"), or empty for any other path and for one
// that exists on the disk: a file or directory named NUL is that file or directory.
std::string DeviceHostPath(std::string_view dosPath);

// True when a and b are equal without regard to ASCII case.
bool EqualsNoCase(std::string_view a, std::string_view b);

// The DOS form of an absolute host path: "C:" followed by the path with `\` separators.
std::string ToDosPath(std::string_view absoluteHostPath);

}  // namespace host
