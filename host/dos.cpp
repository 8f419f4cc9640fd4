#include "host/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/base/host_path.h"
#include "host/base/same_file.h"
#include "host/base/unique_fd.h"
#include "host/cp437.h"
#include "host/dospath.h"

extern char** environ;

namespace host {
namespace {

constexpr DosError kFileNotFound{2, false};
constexpr DosError kPathNotFound{3, false};
constexpr DosError kAccessDenied{5, false};
constexpr DosError kInvalidHandle{6, false};
constexpr DosError kInvalidDrive{15, false};
constexpr DosError kRemoveCurrentDirectory{16, false};
constexpr DosError kDriveNotReady{2, true};

// A DOS path resolved to a host path, or the error that stops it there.
struct Translated {
  std::string hostPath;
  bool exists = false;
  std::optional<DosError> error;
};

Translated Translate(std::string_view dosPath) {
  Translated out;
  // DOS refuses an empty name; the host would take it as the current directory.
  if (dosPath.empty()) {
    out.error = kPathNotFound;
    return out;
  }
  // The PC's names are code page 437; the host spells the same letters in UTF-8.
  DosPath resolved = Resolve(Cp437TextToUtf8(dosPath));
  switch (resolved.error) {
    case DosPathError::None:
      break;
    case DosPathError::InvalidDrive:
      out.error = kInvalidDrive;
      return out;
    case DosPathError::DriveNotReady:
      out.error = kDriveNotReady;
      return out;
    case DosPathError::PathNotFound:
      out.error = kPathNotFound;
      return out;
  }
  out.hostPath = std::move(resolved.hostPath);
  out.exists = resolved.exists;
  // Keep a typed trailing separator, so that "NAME\" must be a directory as the host sees it.
  if (resolved.endsWithSeparator && out.hostPath.back() != '/') out.hostPath += '/';
  return out;
}

bool IsRegularFile(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

DosError DosErrorFromErrno(int err, bool writing) {
  switch (err) {
    case 0:
      return {0, false};
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return {4, false};
    case EACCES:
    case EPERM:
    case EEXIST:
    case EISDIR:
    case ENOTEMPTY:
    case ETXTBSY:
    // A full directory or disk when a name is made; a short write is reported as such.
    case ENOSPC:
    case EDQUOT:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case ENOMEM:
      return {8, false};
    case E2BIG:
      return {10, false};
    case ENOEXEC:
      return {11, false};
    case EBUSY:
      return kRemoveCurrentDirectory;
    case EXDEV:
      return {17, false};
    case EROFS:
      return {0, true};  // write-protected disk
    case EIO:
      return {writing ? 10 : 11, true};  // write fault or read fault
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return kDriveNotReady;
    case EMEDIUMTYPE:
      return {7, true};
    default:
      return {1, false};  // invalid function
  }
}

Dos::Dos() = default;

Dos::~Dos() {
  for (int handle : handles_) ::close(handle);
}

void Dos::setVersion(int major, int minor) {
  majorVersion_ = major;
  minorVersion_ = minor;
}

std::vector<std::string> Dos::environment() const {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

DosResult<int> Dos::openExisting(std::string_view path) {
  DosResult<int> result;
  Translated t = Translate(path);
  if (t.error) {
    result.error = t.error;
    return result;
  }
  if (!t.exists) {
    result.error = kFileNotFound;
    return result;
  }
  // Opened without waiting, so that a FIFO cannot hold the program up; anything but a
  // regular file (a directory, a FIFO, a device) is refused, as DOS refuses a directory.
  base::UniqueFd fd(::open(t.hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    result.error = DosErrorFromErrno(errno);
    return result;
  }
  if (!IsRegularFile(fd.get())) {
    result.error = kAccessDenied;
    return result;
  }
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  handles_.push_back(fd.get());
  result.value = fd.release();
  return result;
}

DosResult<int> Dos::create(std::string_view path) {
  DosResult<int> result;
  Translated t = Translate(path);
  if (t.error) {
    result.error = t.error;
    return result;
  }
  // Emptied only once it is known to be a regular file: opening a FIFO or a device for
  // writing could wait for a reader, or empty nothing. A link is followed as the system
  // follows it (its protections apply), and one that names nothing is not written through.
  base::UniqueFd fd;
  for (int tries = 0; tries < 8 && !fd; ++tries) {
    constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    fd.reset(::open(t.hostPath.c_str(), kFlags));
    if (fd || errno != ENOENT) break;
    // O_EXCL follows no link: one that names nothing fails it, and a file made meanwhile
    // is opened again above.
    fd.reset(::open(t.hostPath.c_str(), kFlags | O_CREAT | O_EXCL, 0666));
    struct stat st {};
    if (!fd && errno == EEXIST && ::lstat(t.hostPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      result.error = kAccessDenied;
      return result;
    }
    if (!fd && errno != EEXIST) break;
  }
  if (!fd) {
    const int err = errno;
    struct stat st {};
    // A FIFO without a reader, or a socket, refuses a writer that does not wait.
    const bool special = err == ENXIO && ::stat(t.hostPath.c_str(), &st) == 0 &&
                         (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
    result.error = special ? kAccessDenied : DosErrorFromErrno(err, true);
    return result;
  }
  if (!IsRegularFile(fd.get())) {
    result.error = kAccessDenied;
    return result;
  }
  if (::ftruncate(fd.get(), 0) != 0) {
    result.error = DosErrorFromErrno(errno, true);
    return result;
  }
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  handles_.push_back(fd.get());
  result.value = fd.release();
  return result;
}

DosResult<std::size_t> Dos::read(int handle, void* buffer, std::size_t count) {
  DosResult<std::size_t> result;
  if (std::find(handles_.begin(), handles_.end(), handle) == handles_.end()) {
    result.error = kInvalidHandle;
    return result;
  }
  auto* out = static_cast<char*>(buffer);
  // Like DOS, a read returns fewer bytes only at the end of the file.
  while (result.value < count) {
    ssize_t n = ::read(handle, out + result.value, count - result.value);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.error = DosErrorFromErrno(errno, false);
      return result;
    }
    if (n == 0) break;
    result.value += static_cast<std::size_t>(n);
  }
  return result;
}

DosResult<std::size_t> Dos::write(int handle, const void* buffer, std::size_t count) {
  DosResult<std::size_t> result;
  if (std::find(handles_.begin(), handles_.end(), handle) == handles_.end()) {
    result.error = kInvalidHandle;
    return result;
  }
  const auto* in = static_cast<const char*>(buffer);
  while (result.value < count) {
    ssize_t n = ::write(handle, in + result.value, count - result.value);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full disk is no error to DOS: the write is short, and the caller sees it so.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
      result.error = DosErrorFromErrno(errno, true);
      return result;
    }
    if (n == 0) break;
    result.value += static_cast<std::size_t>(n);
  }
  return result;
}

std::optional<DosError> Dos::close(int handle) {
  auto it = std::find(handles_.begin(), handles_.end(), handle);
  if (it == handles_.end()) return kInvalidHandle;
  handles_.erase(it);
  // The descriptor is gone whatever close says; EINTR must not be retried on Linux.
  if (::close(handle) != 0 && errno != EINTR) return DosErrorFromErrno(errno, true);
  return std::nullopt;
}

std::size_t Dos::openHandles() const {
  return handles_.size();
}

std::optional<DosError> Dos::changeDirectory(std::string_view path) {
  Translated t = Translate(path);
  if (t.error) return t.error;
  if (!t.exists) return kPathNotFound;
  if (::chdir(t.hostPath.c_str()) != 0) {
    // A name that is there but is no directory is a path DOS cannot find.
    return errno == ENOENT ? kPathNotFound : DosErrorFromErrno(errno);
  }
  return std::nullopt;
}

std::optional<DosError> Dos::makeDirectory(std::string_view path) {
  Translated t = Translate(path);
  if (t.error) return t.error;
  if (t.exists) return kAccessDenied;
  if (::mkdir(t.hostPath.c_str(), 0777) != 0) return DosErrorFromErrno(errno, true);
  return std::nullopt;
}

std::optional<DosError> Dos::removeDirectory(std::string_view path) {
  Translated t = Translate(path);
  if (t.error) return t.error;
  if (!t.exists) return kPathNotFound;
  // The host lets a process remove its own working directory; DOS does not.
  if (base::SameFile(t.hostPath.c_str(), ".")) return kRemoveCurrentDirectory;
  if (::rmdir(t.hostPath.c_str()) != 0) {
    if (errno == ENOTDIR) return kPathNotFound;
    return DosErrorFromErrno(errno, true);
  }
  return std::nullopt;
}

std::optional<DosError> Dos::flushFileSystem(std::string_view path) {
  std::string dir = ".";
  if (!path.empty()) {
    Translated t = Translate(path);
    if (t.error) return t.error;
    dir = base::IsDirectory(t.hostPath) ? t.hostPath : base::DirectoryOf(t.hostPath);
  }
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno);
  const int synced = ::syncfs(fd);
  const int err = errno;
  ::close(fd);
  if (synced != 0) return DosErrorFromErrno(err, true);
  return std::nullopt;
}

bool Dos::namesDevice(std::string_view path) {
  // The interpreter splits its line into words: "NUL " or "\"NUL\"" typed as an answer may
  // reach it as NUL. Either form that names a device counts.
  std::string_view word = path;
  while (!word.empty() && (word.front() == ' ' || word.front() == '\t')) word.remove_prefix(1);
  while (!word.empty() && (word.back() == ' ' || word.back() == '\t')) word.remove_suffix(1);
  if (word.size() >= 2 && word.front() == '"' && word.back() == '"') {
    word = word.substr(1, word.size() - 2);
  }
  auto names = [](std::string_view form) {
    if (form.empty()) return false;
    if (!DeviceHostPath(form).empty()) return true;
    const Translated t = Translate(form);
    struct stat st {};
    return !t.error && t.exists && ::stat(t.hostPath.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
           !S_ISREG(st.st_mode);
  };
  return names(path) || (word != path && names(word));
}

}  // namespace host
