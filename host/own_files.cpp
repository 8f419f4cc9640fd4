#include "host/own_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "host/base/host_path.h"
#include "host/base/unique_fd.h"
#include "host/base/write_all.h"

namespace host {
namespace {

namespace fs = std::filesystem;

std::string Failure(const std::string& what, const fs::path& path, int error) {
  return "cannot " + what + " " + path.string() + ": " + std::strerror(error);
}

// Every missing directory of `dir`, parents first; private to the user, as data folders are.
int MakeDirectories(const fs::path& dir) {
  if (base::IsDirectory(dir.string())) return 0;
  if (errno != ENOENT) return errno;  // ENOTDIR for a file in its place
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (const int error = MakeDirectories(dir.parent_path()); error != 0) return error;
  }
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return 0;
  return errno;
}

// Copies `from` to `to` unless `to` exists. The copy is written under a temporary name and
// linked to its own only when whole; link() fails on a name that exists, so a notice the
// user made in the meantime stays too.
void CopyIfMissing(const fs::path& from, const fs::path& to) {
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return;
  base::UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return;
  const fs::path temporary = to.string() + ".part-" + std::to_string(::getpid());
  base::UniqueFd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!out) return;
  bool whole = true;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      whole = got == 0;
      break;
    }
    if (base::WriteAll(out.get(), std::string_view(buffer, static_cast<std::size_t>(got))) != 0) {
      whole = false;
      break;
    }
  }
  if (out.close() != 0) whole = false;
  // A link that fails leaves the folder without that notice, or with the user's own.
  const bool linked = whole && ::link(temporary.c_str(), to.c_str()) == 0;
  static_cast<void>(linked);
  ::unlink(temporary.c_str());
}

}  // namespace

fs::path ExecutableDirectory() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

fs::path SharedFilesDirectory() {
  const fs::path bin = ExecutableDirectory();
  if (bin.empty()) return {};
  return (bin.parent_path() / "share" / "dirmgr").lexically_normal();
}

fs::path UserFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return fs::path(data) / "dirmgr";
  std::string home;
  if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
    home = env;
  } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
    home = entry->pw_dir;
  }
  if (home.empty()) return {};
  return fs::path(home) / ".local" / "share" / "dirmgr";
}

std::string EnterUserFolder(const fs::path& folder, const fs::path& shared) {
  if (const int error = MakeDirectories(folder); error != 0) {
    return Failure("create", folder, error);
  }
  if (!shared.empty()) {
    for (const char* notice : kNoticeFiles) CopyIfMissing(shared / notice, folder / notice);
  }
  if (::chdir(folder.c_str()) != 0) return Failure("enter", folder, errno);
  return {};
}

}  // namespace host
