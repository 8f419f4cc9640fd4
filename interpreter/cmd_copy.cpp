#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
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
    "target and renamed into place when it is complete.";

enum class CopyResult { Copied, Failed, DeviceFailed };

// Copies the data; returns 0 or the errno of the failure. A reflink first, then the
// kernel's own copy, then plain reads and writes for file systems that offer neither.
int CopyData(int in, int out, bool& readFailed) {
  readFailed = false;
  if (ioctl(out, FICLONE, in) == 0) return 0;
  bool kernelCopy = true;
  for (;;) {
    if (Interrupted()) return EINTR;
    ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n == 0) return 0;
    if (n > 0) continue;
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
          if (errno == EINTR) continue;
          return errno;
        }
        done += w;
      }
    }
  }
  return 0;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void ReportFailure(int err) {
  if (err == ENOSPC) {
    Message("Insufficient disk space");
  } else if (err == EINTR) {
    // the line reports ^C
  } else {
    Message("Access denied");
  }
}

CopyResult CopyOne(const std::string& source, const std::string& target, char drive) {
  int in = -1;
  Attempt opened = Retrying(drive, false, [&] {
    in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    return in >= 0;
  });
  if (!opened.ok) {
    if (opened.device) return CopyResult::DeviceFailed;
    Message("Access denied");
    return CopyResult::Failed;
  }
  struct stat st {};
  fstat(in, &st);
  posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
  const std::string temp = JoinPath(DirectoryOf(target), ".dircmd-XXXXXX");
  for (;;) {
    std::string name;
    int out = -1;
    Attempt made = Retrying('C', true, [&] {
      name = temp;
      out = mkostemp(name.data(), O_CLOEXEC);
      return out >= 0;
    });
    if (!made.ok) {
      if (!made.device) ReportFailure(made.error);
      close(in);
      return made.device ? CopyResult::DeviceFailed : CopyResult::Failed;
    }
    RegisterTemporary(name);
    bool readFailed = false;
    int err = CopyData(in, out, readFailed);
    if (err == 0) {
      fchmod(out, st.st_mode & 07777);
      const timespec times[2] = {st.st_atim, st.st_mtim};
      futimens(out, times);
    }
    if (close(out) != 0 && err == 0) err = errno;
    if (err == 0 && rename(name.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) unlink(name.c_str());
    UnregisterTemporary(name);
    if (err == 0) {
      close(in);
      return CopyResult::Copied;
    }
    int code = CriticalCodeFor(err, !readFailed);
    if (code >= 0 && CriticalError(code, 'C', !readFailed) == CriticalAction::Retry) {
      lseek(in, 0, SEEK_SET);
      continue;
    }
    if (code < 0) ReportFailure(err);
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
  Selection sel;
  SelectFailure failure = Select(inv.args[0], true, sel);
  if (failure == SelectFailure::None && sel.names.empty()) failure = SelectFailure::FileNotFound;
  if (failure != SelectFailure::None) {
    ReportSelectFailure(failure);
    copied(0);
    return 1;
  }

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
  const bool targetIsDirectory = stat(target->hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (!targetIsDirectory && target->endsWithSeparator) {
    Message("Path not found");
    copied(0);
    return 1;
  }
  // The target of each source, found as a DOS name is: a name that exists in another case
  // is that file. A file name as target is the target of every source.
  const std::string& targetPath = target->hostPath;
  const std::string last = targetPath.substr(targetPath.rfind('/') + 1);  // all when no '/'
  std::vector<std::string> dests;
  if (targetIsDirectory || HasWildcards(last)) {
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
  std::vector<std::string> sorted = dests;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
    Message("Several files cannot be copied into one file");
    copied(0);
    return 1;
  }

  int count = 0;
  bool failed = false;
  bool overwriteAll = inv.has('Y');
  for (size_t i = 0; i < sel.names.size() && !Interrupted(); ++i) {
    const std::string& name = sel.names[i];
    const std::string source = JoinPath(sel.dir, name);
    const std::string& dest = dests[i];
    struct stat from {
    }, to{};
    if (stat(source.c_str(), &from) != 0) {
      Message("File not found - " + name);
      failed = true;
      continue;
    }
    if (!S_ISREG(from.st_mode)) {
      Message("Access denied - " + name);  // a device or pipe has no end to copy to
      failed = true;
      continue;
    }
    if (stat(dest.c_str(), &to) == 0) {
      if (from.st_dev == to.st_dev && from.st_ino == to.st_ino) {
        Message("File cannot be copied onto itself");
        failed = true;
        continue;
      }
      if (S_ISDIR(to.st_mode)) {
        Message("Access denied - " + name);
        failed = true;
        continue;
      }
      if (!overwriteAll) {
        char answer = AskKey("Overwrite " + DosFileName(dest) + " (Yes/No/All)? ", "YNA");
        if (answer == 'A') overwriteAll = true;
        if (answer != 'Y' && answer != 'A') {
          failed = true;  // a source left behind: a move must not delete it
          continue;
        }
      }
    }
    if (sel.wildcard) Out().line(name);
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
