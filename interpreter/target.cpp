#include "interpreter/target.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/base/host_path.h"
#include "interpreter/copy_data.h"
#include "interpreter/output.h"
#include "interpreter/select.h"
#include "interpreter/signals.h"

namespace dircmd {
namespace {

mode_t CurrentUmask() {
  static const mode_t mask = [] {
    const mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return mask;
}

// A name for a temporary that no one else picks: ".dircmd-" and random letters.
std::string TemporaryName() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[8] = {};
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static unsigned counter = 0;
    const unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + ++counter * 40503u;
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> i * 4);
  }
  std::string name = ".dircmd-";
  for (unsigned char b : bytes) name += kLetters[b % (sizeof kLetters - 1)];
  return name;
}

// Gives the file without a name `fd` the name `name` in `dirFd`; fails with EEXIST when
// the name is taken. By the descriptor itself where the system lets us, else through /proc.
int LinkUnnamed(int fd, int dirFd, const std::string& name) {
  static bool byDescriptor = true;
  if (byDescriptor) {
    if (linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return errno;
    byDescriptor = false;  // not allowed to this process: it will not be later
  }
  char proc[40];
  snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, proc, dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Copies `length` bytes of `from` into `to`, both from their start. Returns 0 or the errno.
int CopyFromStart(int from, int to, off_t length) {
  if (lseek(from, 0, SEEK_SET) != 0 || lseek(to, 0, SEEK_SET) != 0) return errno;
  CopyMethods methods;
  off_t copied = 0;
  bool readFailed = false;
  CopyRequest request;
  request.expected = length;
  request.exact = true;  // signals are held: no stop, and no progress to show
  return CopyData(from, to, request, methods, copied, readFailed);
}

}  // namespace

int TargetDirectory::open(const std::string& hostPath) {
  fd_.reset(::open(hostPath.empty() ? "." : hostPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  closeReports_ = -1;
  return fd_ ? 0 : errno;
}

bool TargetDirectory::closeReportsWrites() {
  if (closeReports_ < 0) {
    // The local file systems whose close reports nothing; of any other we cannot be sure.
    struct statfs fs {};
    const bool local = fstatfs(fd_.get(), &fs) == 0 &&
                       (fs.f_type == EXT4_SUPER_MAGIC || fs.f_type == TMPFS_MAGIC ||
                        fs.f_type == XFS_SUPER_MAGIC || fs.f_type == BTRFS_SUPER_MAGIC);
    closeReports_ = local ? 0 : 1;
  }
  return closeReports_ == 1;
}

int TargetFile::open(const std::string& hostPath, bool append, mode_t newMode) {
  discard();
  if (int err = ownDir_.open(base::DirectoryOf(hostPath)); err != 0) return err;
  const std::string name(base::LastComponent(hostPath));
  return open(ownDir_, name.empty() ? "." : name, append, newMode);
}

int TargetFile::open(TargetDirectory& dir, const std::string& name, bool append, mode_t newMode,
                     const struct stat* known, bool absent) {
  discard();
  dir_ = &dir;
  name_ = name;
  struct stat st {};
  if (known != nullptr) {
    st = *known;
  } else if (!absent && fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return errno;
    absent = true;
  }
  if (absent) return create(append, newMode);
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (onlyRegular_ && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return EACCES;
  if (IsReadOnlyFile(dir.fd(), name.c_str(), st)) return EACCES;  // never written
  if (append || S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode) || st.st_nlink > 1) {
    return openInPlace(append, newMode);
  }
  // One name: a new file replaces it, with its mode and owner.
  if (int err = makeTemporary(dir.fd(), st.st_mode & 07777); err != 0) return err;
  kind_ = Kind::Beside;
  replaces_ = true;
  // The owner first: giving a file away clears its set-user-ID bit, which the mode sets.
  bool chowned = false;
  if (st.st_uid != geteuid() || st.st_gid != getegid()) {
    chowned = fchown(fd_.get(), st.st_uid, st.st_gid) == 0;
    if (!chowned && st.st_gid != getegid()) {
      chowned = fchown(fd_.get(), static_cast<uid_t>(-1), st.st_gid) == 0;  // the group alone
    }
  }
  if (chowned || (st.st_mode & (CurrentUmask() | 07000)) != 0)
    fchmod(fd_.get(), st.st_mode & 07777);
  return 0;
}

// A name that does not exist. A file made by `>>` is made at once, by its name; any other
// is written without a name until the commit gives it one.
int TargetFile::create(bool append, mode_t newMode) {
  if (!append) {
    if (int err = makeTemporary(dir_->fd(), newMode & 07777); err != 0) return err;
    kind_ = Kind::Beside;
    replaces_ = false;
    if ((newMode & (CurrentUmask() | 07000)) != 0) fchmod(fd_.get(), newMode & 07777);
    return 0;
  }
  // Made only if the name is still free: O_EXCL follows no link, so one planted meanwhile
  // fails it and is looked at as a link.
  fd_.reset(openat(dir_->fd(), name_.c_str(),
                   O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, newMode));
  if (!fd_) return errno == EEXIST ? openInPlace(append, newMode) : errno;
  kind_ = Kind::Direct;
  regularDirect_ = true;
  return 0;
}

// An existing name other than a regular file with one name, or any `>>`: opened as the
// system follows it.
int TargetFile::openInPlace(bool append, mode_t newMode) {
  const int flags =
      O_WRONLY | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0) | (onlyRegular_ ? O_NONBLOCK : 0);
  base::UniqueFd target(openat(dir_->fd(), name_.c_str(), flags));
  if (!target) {
    if (errno != ENOENT) return errno;
    struct stat st {};
    if (fstatat(dir_->fd(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      return kDanglingLink;
    }
    return create(append, newMode);  // gone meanwhile
  }
  struct stat st {};
  if (fstat(target.get(), &st) != 0) return errno;
  if (onlyRegular_ && !S_ISREG(st.st_mode)) return EACCES;
  if (IsReadOnlyFile(dir_->fd(), name_.c_str(), st)) return EACCES;  // what a link leads to
  if (append || !S_ISREG(st.st_mode)) {
    fd_ = std::move(target);
    kind_ = Kind::Direct;
    regularDirect_ = S_ISREG(st.st_mode);
    return 0;
  }
  // The new content goes to a temporary beside it, or anywhere when its directory takes none.
  int err = makeTemporary(dir_->fd(), 0600);
  if (err == EACCES || err == EPERM || err == EROFS) {
    spareDir_.reset(::open(P_tmpdir, O_PATH | O_DIRECTORY | O_CLOEXEC));
    err = spareDir_ ? makeTemporary(spareDir_.get(), 0600) : errno;
  }
  if (err != 0) return err;
  target_ = std::move(target);
  kind_ = Kind::CopiedIn;
  return 0;
}

int TargetFile::makeTemporary(int dirFd, mode_t mode) {
  fd_.reset(openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
  if (fd_) return 0;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  // A file system without files that have no name: a temporary name, known to the signal
  // handlers before the file exists.
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = TemporaryName();
    RegisterTemporary(dirFd, name);
    fd_.reset(openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode));
    if (fd_) {
      temporaryDir_ = dirFd;
      temporaryName_ = std::move(name);
      return 0;
    }
    const int err = errno;
    UnregisterTemporary(dirFd, name);
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

void TargetFile::setTimes(const timespec& accessed, const timespec& modified) {
  times_[0] = accessed;
  times_[1] = modified;
  haveTimes_ = true;
}

int TargetFile::commit(bool succeeded) {
  if (!fd_) return 0;
  int err = 0;
  switch (kind_) {
    case Kind::Direct:
      if (haveTimes_ && regularDirect_) futimens(fd_.get(), times_);
      err = fd_.close();
      break;
    case Kind::Beside:
      err = commitBeside();
      break;
    case Kind::CopiedIn:
      err = commitCopiedIn(succeeded);
      break;
  }
  discard();
  return err;
}

int TargetFile::commitBeside() {
  if (haveTimes_) futimens(fd_.get(), times_);
  const int dirFd = dir_->fd();
  if (!temporaryName_.empty()) {
    if (int err = fd_.close(); err != 0) return err;
    const int err =
        keepMadeMeanwhile_ && !replaces_
            ? base::RenameWithoutReplacing(dirFd, temporaryName_.c_str(), dirFd, name_.c_str())
            : (renameat(dirFd, temporaryName_.c_str(), dirFd, name_.c_str()) == 0 ? 0 : errno);
    if (err != 0) return err;
    UnregisterTemporary(dirFd, temporaryName_);
    temporaryName_.clear();
    return 0;
  }
  // A file without a name stays open until it is linked in: a close that reports a failed
  // write (a network file system) is asked of a copy of its descriptor.
  if (dir_->closeReportsWrites()) {
    const int copy = dup(fd_.get());
    if (copy < 0) return errno;
    if (int err = base::UniqueFd(copy).close(); err != 0) return err;
  }
  if (!replaces_) {
    const int err = LinkUnnamed(fd_.get(), dirFd, name_);
    if (err != EEXIST || keepMadeMeanwhile_) return err;
    // A name made meanwhile is replaced, as the rename of a temporary would.
  }
  // No call puts a file without a name over another: it gets a temporary name for the
  // moment of the rename, with the signals held so that none can leave it.
  HeldSignals held;
  for (int tries = 0; tries < 100; ++tries) {
    const std::string name = TemporaryName();
    const int err = LinkUnnamed(fd_.get(), dirFd, name);
    if (err == EEXIST) continue;
    if (err != 0) return err;
    if (renameat(dirFd, name.c_str(), dirFd, name_.c_str()) != 0) {
      const int failed = errno;
      unlinkat(dirFd, name.c_str(), 0);
      return failed;
    }
    return 0;
  }
  return EEXIST;
}

int TargetFile::commitCopiedIn(bool succeeded) {
  const off_t length = lseek(fd_.get(), 0, SEEK_END);
  if (length < 0) return errno;
  if (!succeeded && length == 0) return 0;  // nothing to put in place: the old content stays
  // Room for the new content first, where the file system can keep it, so a full disk is
  // found before anything is changed.
  struct stat st {};
  if (fstat(target_.get(), &st) == 0 && length > st.st_size &&
      fallocate(target_.get(), FALLOC_FL_KEEP_SIZE, 0, length) != 0 &&
      (errno == ENOSPC || errno == EDQUOT)) {
    return errno;
  }
  int err = 0;
  {
    HeldSignals held;
    err = CopyFromStart(fd_.get(), target_.get(), length);
    if (err == 0 && ftruncate(target_.get(), length) != 0) err = errno;
    if (err == 0 && haveTimes_) futimens(target_.get(), times_);
  }
  if (const int closed = target_.close(); closed != 0 && err == 0) err = closed;
  return err;
}

void TargetFile::discard() {
  fd_.reset();
  target_.reset();
  if (!temporaryName_.empty()) {
    unlinkat(temporaryDir_, temporaryName_.c_str(), 0);
    UnregisterTemporary(temporaryDir_, temporaryName_);
    temporaryName_.clear();
  }
  temporaryDir_ = -1;
  spareDir_.reset();
  kind_ = Kind::Direct;
  regularDirect_ = false;
  replaces_ = false;
  haveTimes_ = false;
}

void ReportTargetFailure(int err) {
  if (err == kDanglingLink) {
    Message("not writing through dangling symlink");
    return;
  }
  ReportWriteFailure(err);
}

}  // namespace dircmd
