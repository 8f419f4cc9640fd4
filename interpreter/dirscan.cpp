#include "interpreter/dirscan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace dircmd {
namespace {

struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

constexpr size_t kBatchBytes = 1 << 20;

}  // namespace

int ReadEntries(int dirFd, std::vector<DirEntry>& out) {
  static std::unique_ptr<char[]> buffer(new char[kBatchBytes]);
  for (;;) {
    long n = syscall(SYS_getdents64, dirFd, buffer.get(), kBatchBytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    for (long offset = 0; offset < n;) {
      auto* d = reinterpret_cast<LinuxDirent64*>(buffer.get() + offset);
      offset += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      out.push_back(DirEntry{name, d->d_type});
    }
  }
}

bool IsDirectoryEntry(int dirFd, const DirEntry& entry, bool follow) {
  if (entry.type == DT_DIR) return true;
  if (entry.type != DT_UNKNOWN && !(follow && entry.type == DT_LNK)) return false;
  struct stat st {};
  if (fstatat(dirFd, entry.name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  return S_ISDIR(st.st_mode);
}

}  // namespace dircmd
