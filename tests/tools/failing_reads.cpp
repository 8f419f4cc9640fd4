// Preloaded (LD_PRELOAD) into a program under test, for the disk that the machine lacks: a
// file whose name ends in ".unreadable" reads as a disk with a bad block at 4096 does. Its
// first 4096 bytes come as they are; a read or a kernel copy at or past them fails with EIO.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr off_t kBadFrom = 4096;

bool Unreadable(int fd) {
  char proc[40], to[4096];
  snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(proc, to, sizeof to);
  constexpr char kMark[] = ".unreadable";
  const size_t mark = sizeof kMark - 1;
  return n >= static_cast<ssize_t>(mark) && memcmp(to + n - mark, kMark, mark) == 0;
}

// How much of `count` bytes at the offset of `fd` (or `*offset`) lies before the bad
// block; -1 with EIO set when none does.
ssize_t Readable(int fd, const off_t* offset, size_t count) {
  const off_t at = offset != nullptr ? *offset : lseek(fd, 0, SEEK_CUR);
  if (at < 0 || at >= kBadFrom) {
    errno = EIO;
    return -1;
  }
  return static_cast<ssize_t>(
      static_cast<size_t>(kBadFrom - at) < count ? static_cast<size_t>(kBadFrom - at) : count);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  using Read = ssize_t (*)(int, void*, size_t);
  static Read real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  if (count > 0 && Unreadable(fd)) {
    const ssize_t allowed = Readable(fd, nullptr, count);
    if (allowed < 0) return -1;
    count = static_cast<size_t>(allowed);
  }
  return real(fd, buffer, count);
}

extern "C" ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t count,
                                   unsigned flags) {
  using Copy = ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned);
  static Copy real = reinterpret_cast<Copy>(dlsym(RTLD_NEXT, "copy_file_range"));
  if (count > 0 && Unreadable(in)) {
    const ssize_t allowed = Readable(in, inOffset, count);
    if (allowed < 0) return -1;
    count = static_cast<size_t>(allowed);
  }
  return real(in, inOffset, out, outOffset, count, flags);
}
