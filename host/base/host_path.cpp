/*
 * Takes host paths apart, searches directory lists and renames without overwriting. The functions
 * that split text leave the disk alone; the tests ask stat, so they see a link's target.
 */
#include "host/base/host_path.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace base {

int RenameWithoutReplacing(int fromDir, const char* from, int toDir, const char* to) {
  if (renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
  // EINVAL is the file system refusing the flag; any other errno, EEXIST included, is the final
  // answer.
  if (errno != EINVAL) return errno;
  // linkat fails with EEXIST when `to` is there, so the check and the new name are one step.
  if (linkat(fromDir, from, toDir, to, 0) == 0) {
    if (unlinkat(fromDir, from, 0) == 0) return 0;
    const int err = errno;
    unlinkat(toDir, to, 0);  // back as it was: one name, not two
    return err;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return errno;
  struct stat st {};
  // AT_SYMLINK_NOFOLLOW makes a link that points nowhere count as a taken name.
  if (fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return renameat(fromDir, from, toDir, to) == 0 ? 0 : errno;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

std::string DirectoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return std::string(slash == 0 ? "/" : path.substr(0, slash));
}

std::string_view LastComponent(std::string_view path) {
  return path.substr(path.rfind('/') + 1);  // npos + 1 is 0
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  // access alone would pass a directory, whose X bit means it may be searched.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// "/bin::/usr/bin" gives "/bin", "." and "/usr/bin"; an empty list gives just ".".
std::vector<std::string> SearchDirectories(std::string_view list) {
  std::vector<std::string> dirs;
  for (;;) {
    const std::size_t colon = list.find(':');
    const std::string_view dir = list.substr(0, colon);
    dirs.emplace_back(dir.empty() ? "." : dir);
    if (colon == std::string_view::npos) return dirs;
    list.remove_prefix(colon + 1);
  }
}

std::string FindExecutable(const std::vector<std::string>& dirs, std::string_view name) {
  for (const std::string& dir : dirs) {
    std::string candidate = dir + "/";
    candidate += name;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

}  // namespace base
