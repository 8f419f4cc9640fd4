#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "interpreter/commands.h"
#include "interpreter/console.h"
#include "interpreter/output.h"
#include "interpreter/select.h"
#include "interpreter/target.h"
#include "interpreter/wildcard.h"

namespace dircmd {
namespace {

const char kHelp[] =
    "Copies files.\n"
    "\n"
    "COPY source [target] [/Y]\n"
    "\n"
    "  source  a file, a mask (* and ?) or a directory (all its files)\n"
    "  target  a directory, a file name, or a mask such as *.BAK; the current\n"
    "          directory when omitted\n"
    "  /Y      overwrites existing files without asking\n"
    "\n"
    "Several files are never joined into one target file, and a file is never\n"
    "copied onto itself. Each copy is written under a temporary name beside the\n"
    "target and renamed into place when it is complete, with the old file's mode\n"
    "and owner; a link is followed, and a device, a FIFO or a file with several\n"
    "names is written in place. A file that changes while it is copied fails.\n"
    "NUL is the null device and CON the console: COPY CON file takes what is\n"
    "typed, until Ctrl+Z and Enter.";

enum class CopyResult { Copied, Failed, DeviceFailed };

// Copies the data to the end of `in`; returns 0 or the errno of the failure, and in `copied`
// how much was copied. A reflink first (into a new file), then the kernel's own copy, then
// plain reads and writes for file systems and devices that offer neither.
int CopyData(int in, int out, bool reflink, off_t& copied, bool& readFailed) {
  readFailed = false;
  copied = 0;
  struct stat cloned {};
  if (reflink && ioctl(out, FICLONE, in) == 0 && fstat(out, &cloned) == 0) {
    copied = cloned.st_size;
    return 0;
  }
  bool kernelCopy = true;
  for (;;) {
    if (Interrupted()) return EINTR;
    ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n == 0) return 0;
    if (n > 0) {
      copied += n;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == EBADF) {
      kernelCopy = false;
      break;
    }
    return errno;
  }
  if (!kernelCopy) {
    constexpr size_t kChunk = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    for (;;) {
      if (Interrupted()) return EINTR;
      ssize_t n = read(in, buffer.get(), kChunk);
      if (n == 0) return 0;
      if (n < 0) {
        if (errno == EINTR) continue;
        readFailed = true;
        return errno;
      }
      for (ssize_t done = 0; done < n;) {
        ssize_t w = write(out, buffer.get() + done, static_cast<size_t>(n - done));
        if (w < 0) {
          if (errno == EINTR && !Interrupted()) continue;  // Ctrl+C ends a blocked write
          return errno;
        }
        done += w;
        copied += w;
        if (done < n && Interrupted()) return EINTR;  // Ctrl+C cut the write short
      }
    }
  }
  return 0;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A source to copy: a file, or a device named by NUL or CON. `start` is how the file was
// when COPY first looked at it.
struct Source {
  std::string name;  // as messages show it
  std::string path;
  bool device = false;
  struct stat start {};
};

// The text typed at the console, in a file of its own so that it copies like any other.
int ConsoleSource() {
  std::string text;
  if (!ReadConsoleText(text)) {
    errno = ENXIO;
    return -1;
  }
  int fd = memfd_create("CON", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (int err = WriteAll(fd, text); err != 0 || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    errno = err != 0 ? err : ENOMEM;
    return -1;
  }
  return fd;
}

CopyResult CopyOne(const Source& source, const std::string& target, char drive) {
  int in = -1;
  Attempt opened = Retrying(drive, false, [&] {
    in = source.path == "/dev/tty" ? ConsoleSource()
                                   : open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
    return in >= 0;
  });
  if (!opened.ok) {
    if (opened.device) return CopyResult::DeviceFailed;
    if (!Interrupted()) Message("Access denied");
    return CopyResult::Failed;
  }
  struct stat st {};
  fstat(in, &st);
  posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
  for (;;) {
    TargetFile out;
    int failure = 0;
    Attempt made = Retrying('C', true, [&] {
      failure = out.open(target, false, st.st_mode & 07777);
      errno = failure;
      return failure == 0;
    });
    if (!made.ok) {
      if (!made.device) ReportWriteFailure(failure == EISDIR ? EACCES : failure);
      close(in);
      return made.device ? CopyResult::DeviceFailed : CopyResult::Failed;
    }
    bool readFailed = false;
    off_t copied = 0;
    int err = CopyData(in, out.fd(), out.writtenBeside(), copied, readFailed);
    // A source that changed while it was copied gives a target that matches neither its old
    // nor its new content: fail it, and keep the old target.
    // Files that tell no size (of /proc) are copied to their end as they are.
    struct stat end {};
    const bool changed = err == 0 && !source.device &&
                         (fstat(in, &end) != 0 || !SameTime(end.st_mtim, source.start.st_mtim) ||
                          end.st_size != source.start.st_size ||
                          (copied != source.start.st_size && source.start.st_size != 0));
    if (changed) {
      close(in);
      Message("File changed during copy - " + source.name);
      return CopyResult::Failed;
    }
    if (err == 0 && out.regular() && !source.device) {
      const timespec times[2] = {st.st_atim, st.st_mtim};
      futimens(out.fd(), times);
    }
    if (err == 0) err = out.commit(true);
    if (err == 0) {
      close(in);
      return CopyResult::Copied;
    }
    out.discard();
    int code = CriticalCodeFor(err, !readFailed);
    if (code >= 0 && CriticalError(code, 'C', !readFailed) == CriticalAction::Retry) {
      lseek(in, 0, SEEK_SET);
      continue;
    }
    if (code < 0) ReportWriteFailure(err);
    close(in);
    return code >= 0 ? CopyResult::DeviceFailed : CopyResult::Failed;
  }
}

int Copy(const Invocation& inv) {
  if (!ArgumentCount(inv, 1, 2)) return 1;
  if (inv.args[0].find('+') != std::string::npos) {
    Message("Files cannot be joined into one file");
    return 1;
  }
  auto copied = [](int n) {
    char line[64];
    snprintf(line, sizeof line, "%9d File(s) copied", n);
    Out().line(line);
  };
  // NUL and CON, as source or as target, are the devices.
  const std::string sourceDevice = DeviceFor(inv.args[0]);
  const std::string targetDevice = inv.args.size() > 1 ? DeviceFor(inv.args[1]) : "";
  Selection sel;
  if (!sourceDevice.empty()) {
    sel.names.push_back(inv.args[0]);
  } else {
    SelectFailure failure = Select(inv.args[0], true, sel);
    if (failure == SelectFailure::None && sel.names.empty()) {
      failure = SelectFailure::FileNotFound;
    }
    if (failure != SelectFailure::None) {
      ReportSelectFailure(failure);
      copied(0);
      return 1;
    }
  }

  std::vector<std::string> dests;
  if (!targetDevice.empty()) {
    dests.assign(sel.names.size(), targetDevice);
  } else {
    auto target = ResolveDrive(inv.args.size() > 1 ? inv.args[1] : "", true);
    if (!target) {
      copied(0);
      return 1;
    }
    if (target->error != host::DosPathError::None) {
      Message("Path not found");
      copied(0);
      return 1;
    }
    struct stat st {};
    const bool exists = stat(target->hostPath.c_str(), &st) == 0;
    const bool targetIsDirectory = exists && S_ISDIR(st.st_mode);
    if (!targetIsDirectory && target->endsWithSeparator) {
      Message("Path not found");
      copied(0);
      return 1;
    }
    // The target of each source, found as a DOS name is: a name that exists in another case
    // is that file. A file name as target is the target of every source; a device named by
    // NUL or CON is its own name in any directory.
    const std::string& targetPath = target->hostPath;
    const std::string last = targetPath.substr(targetPath.rfind('/') + 1);  // all when no '/'
    if (!sourceDevice.empty() && targetIsDirectory) {
      dests.push_back(sourceDevice);
    } else if (targetIsDirectory || HasWildcards(last)) {
      const std::string targetDir = targetIsDirectory ? targetPath : DirectoryOf(targetPath);
      host::NameFinder names(targetDir);
      for (const std::string& name : sel.names) {
        std::string wanted = targetIsDirectory ? name : ApplyMask(last, name);
        std::string found = names.find(wanted);
        dests.push_back(JoinPath(targetDir, found.empty() ? wanted : found));
      }
    } else {
      dests.assign(sel.names.size(), targetPath);
    }
    // Several sources may go to one device or FIFO, which joins nothing on a disk.
    std::vector<std::string> sorted = dests;
    std::sort(sorted.begin(), sorted.end());
    if (!(exists && !S_ISREG(st.st_mode) && !targetIsDirectory) &&
        std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
      Message("Several files cannot be copied into one file");
      copied(0);
      return 1;
    }
  }

  int count = 0;
  bool failed = false;
  bool overwriteAll = inv.has('Y');
  for (size_t i = 0; i < sel.names.size() && !Interrupted(); ++i) {
    const std::string& dest = dests[i];
    Source source;
    source.name = sel.names[i];
    source.device = !sourceDevice.empty();
    source.path = source.device ? sourceDevice : JoinPath(sel.dir, source.name);
    struct stat to {};
    if (stat(source.path.c_str(), &source.start) != 0) {
      Message("File not found - " + source.name);
      failed = true;
      continue;
    }
    if (!source.device && !S_ISREG(source.start.st_mode)) {
      Message("Access denied - " + source.name);  // a device or pipe has no end to copy to
      failed = true;
      continue;
    }
    if (stat(dest.c_str(), &to) == 0) {
      if (source.start.st_dev == to.st_dev && source.start.st_ino == to.st_ino) {
        Message("File cannot be copied onto itself");
        failed = true;
        continue;
      }
      if (S_ISDIR(to.st_mode)) {
        Message("Access denied - " + source.name);
        failed = true;
        continue;
      }
      // A device or FIFO loses nothing to what is written into it.
      if (!overwriteAll && S_ISREG(to.st_mode)) {
        char answer = AskKey("Overwrite " + Visible(DosFileName(dest)) + " (Yes/No/All)? ", "YNA");
        if (answer == 'A') overwriteAll = true;
        if (answer != 'Y' && answer != 'A') {
          failed = true;  // a source left behind: a move must not delete it
          continue;
        }
      }
    }
    if (sel.wildcard) Out().line(Visible(source.name));
    CopyResult r = CopyOne(source, dest, sel.drive);
    if (r == CopyResult::Copied) {
      ++count;
    } else {
      failed = true;
      if (r == CopyResult::DeviceFailed) break;  // the disk fails the rest of the command too
    }
  }
  copied(count);
  return failed || count == 0 ? 1 : 0;
}

}  // namespace

const Command kCopy{"COPY", nullptr, "Y", kHelp, Copy};

}  // namespace dircmd
