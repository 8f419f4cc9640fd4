/*
 * Turns a DOS path argument into a host directory and the entry names it selects, and host paths
 * back into DOS names. SelectNames resolves the directory part through ResolveDrive, settles
 * whether the last part is a mask, a file or a directory, and reads the directory where a mask
 * applies. Select sorts those names and copies them into the Selection. Failures travel back as a
 * SelectFailure, which ReportSelectFailure turns into a message.
 */
#include "interpreter/select.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "host/base/ascii.h"
#include "host/base/host_path.h"
#include "host/base/unique_fd.h"
#include "interpreter/critical.h"
#include "interpreter/dirscan.h"
#include "interpreter/errors.h"
#include "interpreter/output.h"
#include "interpreter/wildcard.h"

namespace dircmd {

// Resolves afresh after each answer other than Fail, so a drive made ready meanwhile is found.
// Errors other than the two drive ones come back inside the path: a caller must check `error` even
// when there is a value.
std::optional<host::DosPath> ResolveDrive(std::string_view dosPath, bool writing) {
  for (;;) {
    host::DosPath path = host::Resolve(dosPath);
    if (path.error == host::DosPathError::InvalidDrive) {
      Message("Invalid drive");
      return std::nullopt;
    }
    if (path.error != host::DosPathError::DriveNotReady) return path;
    if (CriticalError(kDriveNotReady, path.drive, writing) == CriticalAction::Fail) {
      return std::nullopt;
    }
  }
}

std::string DeviceFor(std::string_view dosPath) {
  return host::DeviceHostPath(dosPath);
}

// "." with "A.TXT" gives "A.TXT", and "/" with "usr" gives "/usr", not "//usr".
std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir == ".") return name;
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string DosDirectoryName(const std::string& hostDir) {
  char* real = realpath(hostDir.c_str(), nullptr);
  if (real == nullptr) return host::ToDosPath(hostDir);
  std::string out = host::ToDosPath(real);
  free(real);
  return out;
}

// Only the directory is made real, so a file that does not exist yet, or is a symbolic link, keeps
// its own name.
std::string DosFileName(const std::string& hostPath) {
  std::string out = DosDirectoryName(base::DirectoryOf(hostPath));
  if (out.empty() || out.back() != '\\') out += '\\';
  out += base::LastComponent(hostPath);
  return out;
}

// Leaves `names` unsorted. `wildcard` and `wholeDirectory` are not written when one file is named,
// so `out` should come in fresh.
SelectFailure SelectNames(std::string_view arg, bool filesOnly, Selection& out, NameList& names,
                          bool hiddenToo) {
  const auto [dirPart, last] = host::SplitDosPath(arg);
  auto dir = ResolveDrive(dirPart, false);
  if (!dir) return SelectFailure::Reported;
  out.drive = dir->drive;
  if (dir->error != host::DosPathError::None) {
    return IsDenied(dir->lookupError) ? SelectFailure::AccessDenied : SelectFailure::PathNotFound;
  }
  if (!base::IsDirectory(dir->hostPath)) {  // ENOTDIR for a file
    return IsDenied(errno) ? SelectFailure::AccessDenied : SelectFailure::PathNotFound;
  }
  out.dir = dir->hostPath;
  std::string mask(last);
  if (mask.empty()) {
    mask.push_back('*');
  } else if (!HasWildcards(mask)) {
    std::string found = host::FindName(out.dir, mask);
    if (found.empty()) {
      return IsDenied(errno) ? SelectFailure::AccessDenied : SelectFailure::FileNotFound;
    }
    std::string full = JoinPath(out.dir, found);
    // A directory named without wildcards stands for its contents: "SUB" is read as "*" inside
    // SUB.
    if (base::IsDirectory(full)) {
      out.dir = full;
      mask.assign(1, '*');
    } else {
      names.add(found, DT_UNKNOWN);
      return SelectFailure::None;
    }
  }
  out.wildcard = true;
  out.wholeDirectory = mask == "*" || mask == "*.*";

  base::UniqueFd fd;
  Attempt read = Retrying(out.drive, false, [&] {
    // A retry runs this again from the start; names kept from a read that broke off would be
    // listed twice.
    names = NameList();
    fd.reset(open(out.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return false;
    errno = ReadEntries(fd.get(), [&](const char* name, unsigned char type) {
      const std::string_view view(name);
      if (!(hiddenToo ? MatchMask(mask, view) : MaskSelects(mask, view))) return;
      if (filesOnly && IsDirectoryEntry(fd.get(), name, type, true)) return;
      names.add(view, type);
    });
    if (errno == 0) return true;
    // Closing may change errno, so the error of the read is put back after it.
    int err = errno;
    fd.reset();
    errno = err;
    return false;
  });
  if (!read.ok) {
    if (read.device) return SelectFailure::Reported;
    return IsDenied(read.error) ? SelectFailure::AccessDenied : SelectFailure::PathNotFound;
  }
  return SelectFailure::None;
}

// Appends to `out.entries` without clearing it.
SelectFailure Select(std::string_view arg, bool filesOnly, Selection& out) {
  NameList names;
  SelectFailure failure = SelectNames(arg, filesOnly, out, names);
  if (failure != SelectFailure::None) return failure;
  names.sort();
  out.entries.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    out.entries.push_back({std::string(names.view(i)), names.type(i)});
  }
  return SelectFailure::None;
}

void ReportSelectFailure(SelectFailure failure) {
  if (failure == SelectFailure::PathNotFound) Message("Path not found");
  if (failure == SelectFailure::FileNotFound) Message("File not found");
  if (failure == SelectFailure::AccessDenied) Message(ErrorText(EACCES, ""));
}

// `name` is relative to `dirFd`, and `st` must describe that same file. The owner's write bit
// comes first, so mode 0444 counts as read-only even for root; with 0644, the access check for the
// effective user decides.
bool IsReadOnlyFile(int dirFd, const char* name, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & S_IWUSR) == 0) return true;
  // A file system mounted read-only is a device failure of its own (write protect), met
  // when the write is tried.
  return faccessat(dirFd, name, W_OK, AT_EACCESS) != 0 && IsDenied(errno);
}

}  // namespace dircmd
