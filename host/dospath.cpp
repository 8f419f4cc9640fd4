/*
 * Maps DOS paths onto the host's case-sensitive tree and back. Resolve strips the drive, cuts the
 * rest at either separator and walks it one component at a time, asking FindName how each is
 * really spelt on the disk. NameFinder answers the same question for many names in one directory
 * from a single listing. Failed lookups pass their reason through errno, so nothing may disturb it
 * between the failing call and the place that stores it.
 */
#include "host/dospath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/base/ascii.h"
#include "host/base/host_path.h"

namespace host {
namespace {

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out = dir;
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

// The host's calls end a name at a NUL byte: one holding it would name the text before it.
bool HostCanHold(std::string_view name) {
  return name.find('\0') == std::string_view::npos;
}

}  // namespace

bool IsDosSeparator(char c) {
  return c == '\\' || c == '/';
}

// The separator or drive colon stays with the first part: "C:\A\B.TXT" splits into "C:\A\" and
// "B.TXT", "C:NAME" into "C:" and "NAME".
DosPathParts SplitDosPath(std::string_view dosPath) {
  size_t cut = dosPath.size() >= 2 && dosPath[1] == ':' ? 2 : 0;
  for (size_t i = dosPath.size(); i > cut; --i) {
    if (IsDosSeparator(dosPath[i - 1])) {
      cut = i;
      break;
    }
  }
  return {dosPath.substr(0, cut), dosPath.substr(cut)};
}

bool IsReservedDeviceName(std::string_view name) {
  // Whatever follows the first dot is ignored, so "NUL.TXT" is reserved too; "CON:" loses its
  // colon.
  name = name.substr(0, name.find('.'));
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CLOCK$"}) {
    if (EqualsNoCase(name, device)) return true;
  }
  return name.size() == 4 &&
         (EqualsNoCase(name.substr(0, 3), "COM") || EqualsNoCase(name.substr(0, 3), "LPT")) &&
         name[3] >= '1' && name[3] <= '9';
}

std::string DeviceHostPath(std::string_view dosPath) {
  std::string_view last = SplitDosPath(dosPath).last;
  if (!last.empty() && last.back() == ':') last.remove_suffix(1);
  const char* device = EqualsNoCase(last, "NUL")   ? "/dev/null"
                       : EqualsNoCase(last, "CON") ? "/dev/tty"
                                                   : nullptr;
  if (device == nullptr) return {};
  const DosPath onDisk = Resolve(dosPath);
  // A file that really has this name wins over the device. A failed resolve does not count, so NUL
  // in a directory that does not exist is still the device.
  if (onDisk.error == DosPathError::None && onDisk.exists) return {};
  return device;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (base::AsciiUpper(a[i]) != base::AsciiUpper(b[i])) return false;
  }
  return true;
}

// The exact spelling wins, then a match that differs only in case. An empty result leaves the
// reason in errno: ENOENT for no such name, otherwise what stopped the lookup.
std::string FindName(const std::string& dir, std::string_view name) {
  if (name.empty() || !HostCanHold(name)) {
    errno = ENOENT;  // no such name can be on the disk; an errno left from before must not tell
    return {};
  }
  struct stat st {};
  std::string exact = Join(dir, name);
  if (lstat(exact.c_str(), &st) == 0) return std::string(name);
  if (errno != ENOENT) return {};
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  // A directory that may be searched but not read: the exact name is all that can be asked.
  if (d == nullptr) {
    errno = ENOENT;
    return {};
  }
  std::string best;
  bool found = false;
  while (dirent* e = readdir(d)) {
    std::string_view candidate(e->d_name);
    if (!EqualsNoCase(candidate, name)) continue;
    // readdir has no fixed order, so the lowest in byte order is taken: with "Readme" and "README"
    // on the disk, "readme" finds "README".
    if (!found || candidate < std::string_view(best)) {
      best.assign(candidate);
      found = true;
    }
  }
  closedir(d);
  // readdir and closedir may have changed errno, and callers read it when `best` is empty.
  errno = ENOENT;
  return best;
}

NameFinder::NameFinder(std::string dir, bool readFirst)
    : dir_(std::move(dir)), readFirst_(readFirst) {
  if (readFirst_) read();
}

// Fills the index once. Names that differ only in case share a key, and the lowest in byte order
// is kept, the same choice FindName makes.
void NameFinder::read() {
  read_ = true;
  if (DIR* d = opendir(dir_.empty() ? "." : dir_.c_str())) {
    while (dirent* e = readdir(d)) {
      if (readFirst_) names_.emplace(e->d_name);
      auto [it, added] = byUpperCase_.try_emplace(base::AsciiUpper(e->d_name), e->d_name);
      if (!added && std::string_view(e->d_name) < std::string_view(it->second)) {
        it->second = e->d_name;
      }
    }
    closedir(d);
  } else {
    // read_ stays set, so the failed listing is not tried again and only exact names are found.
    readFirst_ = false;  // a directory that cannot be read: each name is looked up
  }
}

std::string NameFinder::find(std::string_view name) {
  if (name.empty() || !HostCanHold(name)) return {};
  if (readFirst_) {
    if (names_.count(std::string(name)) != 0) return std::string(name);
  } else {
    struct stat st {};
    if (lstat(Join(dir_, name).c_str(), &st) == 0) return std::string(name);
    if (errno != ENOENT) return {};
    // The listing is put off until an exact lookup misses, then kept: names made later are found
    // only by their exact spelling.
    if (!read_) read();
  }
  auto it = byUpperCase_.find(base::AsciiUpper(name));
  return it == byUpperCase_.end() ? std::string() : it->second;
}

// For "c:\docs\new.txt" with "Docs" on the disk, the walk gives "/Docs" and then "/Docs/new.txt"
// with `exists` false. Only the last component may be missing; it keeps its typed spelling, so
// that a caller can create it.
DosPath Resolve(std::string_view dosPath) {
  DosPath result;
  std::string_view rest = dosPath;
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    char letter = base::AsciiUpper(dosPath[0]);
    if (letter < 'A' || letter > 'Z') {
      result.error = DosPathError::InvalidDrive;
      return result;
    }
    result.drive = letter;
    if (letter == 'A' || letter == 'B') {
      result.error = DosPathError::DriveNotReady;
      return result;
    }
    if (letter != 'C') {
      result.error = DosPathError::InvalidDrive;
      return result;
    }
    rest.remove_prefix(2);
  }
  if (!HostCanHold(rest)) {
    result.error = DosPathError::PathNotFound;
    return result;
  }
  // Without a leading separator the path starts at the working directory, even after a drive:
  // "C:FOO" is "FOO".
  const bool absolute = !rest.empty() && IsDosSeparator(rest.front());
  result.endsWithSeparator = !rest.empty() && IsDosSeparator(rest.back());

  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start < rest.size()) {
    size_t end = start;
    while (end < rest.size() && !IsDosSeparator(rest[end])) ++end;
    // Runs of separators yield no empty parts, so "A\\B" is the same as "A\B".
    if (end > start) parts.push_back(rest.substr(start, end - start));
    start = end + 1;
  }

  std::string current = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    std::string_view part = parts[i];
    std::string name(part);
    if (part != "." && part != "..") {
      std::string found = FindName(current.empty() ? "." : current, part);
      if (!found.empty()) {
        name = std::move(found);
      } else if (!last) {
        result.error = DosPathError::PathNotFound;
        // errno is still the one FindName left.
        result.lookupError = errno;
        return result;
      }
    }
    current = Join(current, name);
    // IsDirectory sets errno to ENOTDIR for a plain file in the middle of a path, which
    // lookupError then carries.
    if (!last && !base::IsDirectory(current)) {
      result.error = DosPathError::PathNotFound;
      result.lookupError = errno;
      return result;
    }
  }
  if (current.empty()) current.push_back('.');  // the working directory
  struct stat st {};
  // lstat counts a link that points nowhere as existing, since its name is taken.
  result.exists = lstat(current.c_str(), &st) == 0;
  if (!result.exists) result.lookupError = errno;
  result.hostPath = std::move(current);
  return result;
}

// "/home/x" becomes "C:\home\x"; an empty path becomes the root, as "C:" alone would mean the
// working directory.
std::string ToDosPath(std::string_view absoluteHostPath) {
  std::string out = "C:";
  for (char c : absoluteHostPath) out += c == '/' ? '\\' : c;
  if (out.size() == 2) out += '\\';
  return out;
}

}  // namespace host
