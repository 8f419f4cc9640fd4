#include "interpreter/target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "interpreter/select.h"
#include "interpreter/signals.h"

namespace dircmd {
namespace {

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) return path;
  std::string out = cwd;
  free(cwd);
  return (out == "/" ? "" : out) + "/" + path;
}

// Follows the symbolic links of the last component. Returns 0 or ELOOP.
int FollowLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    char to[PATH_MAX];
    ssize_t n = readlink(path.c_str(), to, sizeof to - 1);
    if (n <= 0) return 0;
    std::string next(to, static_cast<size_t>(n));
    path = next[0] == '/' ? next : DirectoryOf(path) + "/" + next;
  }
  return ELOOP;
}

}  // namespace

int TargetFile::open(const std::string& hostPath, bool append, mode_t newMode) {
  discard();
  std::string path = Absolute(hostPath);
  if (int err = FollowLinks(path); err != 0) return err;
  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return EISDIR;
  if (exists && IsReadOnlyFile(AT_FDCWD, path.c_str(), st)) return EACCES;  // never replaced
  const bool inPlace = append || (exists && (!S_ISREG(st.st_mode) || st.st_nlink > 1));
  if (inPlace) {
    const int flags =
        O_WRONLY | O_CLOEXEC | O_NOCTTY | (append ? O_APPEND : 0) | (exists ? 0 : O_CREAT | O_EXCL);
    fd_.reset(::open(path.c_str(), flags, newMode));
    if (!fd_) return errno;
    regular_ = !exists || S_ISREG(st.st_mode);
    cutAtCommit_ = exists && S_ISREG(st.st_mode) && !append;
    return 0;
  }
  std::string temporary = DirectoryOf(path) + "/.dircmd-XXXXXX";
  fd_.reset(mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd_) return errno;
  temporary_ = temporary;
  final_ = path;
  regular_ = true;
  cutAtCommit_ = false;
  RegisterTemporary(temporary_);
  if (exists) {
    // The owner first: giving a file away clears its set-user-ID bit, which the mode sets.
    if ((st.st_uid != geteuid() || st.st_gid != getegid()) &&
        fchown(fd_.get(), st.st_uid, st.st_gid) != 0 && st.st_gid != getegid()) {
      int ignored = fchown(fd_.get(), static_cast<uid_t>(-1), st.st_gid);  // the group alone
      (void)ignored;
    }
    fchmod(fd_.get(), st.st_mode & 07777);
  } else {
    fchmod(fd_.get(), newMode & 07777);
  }
  return 0;
}

int TargetFile::commit(bool succeeded) {
  if (!fd_) return 0;
  int err = 0;
  if (cutAtCommit_) {
    const off_t end = lseek(fd_.get(), 0, SEEK_CUR);
    if (end >= 0 && (succeeded || end > 0) && ftruncate(fd_.get(), end) != 0) err = errno;
  }
  if (const int closed = fd_.close(); closed != 0 && err == 0) err = closed;
  if (!temporary_.empty()) {
    if (err == 0 && rename(temporary_.c_str(), final_.c_str()) != 0) err = errno;
    if (err != 0) unlink(temporary_.c_str());
    UnregisterTemporary(temporary_);
    temporary_.clear();
  }
  return err;
}

void TargetFile::discard() {
  fd_.reset();
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    UnregisterTemporary(temporary_);
    temporary_.clear();
  }
}

}  // namespace dircmd
