#include <dirent.h>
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
#include <optional>
#include <string>
#include <vector>

#include "host/base/same_file.h"
#include "host/base/unique_fd.h"
#include "host/base/write_all.h"
#include "interpreter/commands.h"
#include "interpreter/critical.h"
#include "interpreter/errors.h"
#include "interpreter/keyboard.h"
#include "interpreter/output.h"
#include "interpreter/progress.h"
#include "interpreter/select.h"
#include "interpreter/signals.h"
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
    "A read-only file (one its owner or the user may not write) is not replaced:\n"
    "\"Access denied\". A mask leaves hidden files (names that begin with a dot)\n"
    "alone unless it begins with a dot itself.\n"
    "NUL is the null device and CON the console, unless a file or directory of that\n"
    "name exists: COPY CON file takes what is typed, until Ctrl+Z and Enter.";

enum class CopyResult { Copied, Failed, DeviceFailed };

// The progress line of one file: its name, how much is done, and for a wildcard which file
// of how many (`ofFiles`, else empty).
struct CopyProgress {
  std::string name;
  off_t size = 0;
  std::string ofFiles;
  Progress line;

  void advance(off_t copied) {
    line.advance([&] {
      std::string figures =
          BytesDone(static_cast<unsigned long long>(copied), static_cast<unsigned long long>(size));
      if (!ofFiles.empty()) figures += "  " + ofFiles;
      return ProgressLine{name, figures};
    });
  }
};

// The kernel copies in pieces of about a tenth of a second, so that on a slow disk the
// progress line moves and Ctrl+C is seen soon, while a fast disk still copies in large ones.
class Pieces {
 public:
  size_t next() {
    startNs_ = MonotonicNs();
    return size_;
  }
  void took() {
    const long long ns = MonotonicNs() - startNs_;
    if (ns < 50'000'000 && size_ < kLargest) size_ *= 2;
    if (ns > 200'000'000 && size_ > kSmallest) size_ /= 2;
  }

 private:
  static constexpr size_t kSmallest = 1 << 20;
  static constexpr size_t kLargest = 1 << 28;
  size_t size_ = 8 << 20;
  long long startNs_ = 0;
};

// Copies the data to the end of `in`; returns 0 or the errno of the failure, and in `copied`
// how much was copied. A reflink first (into a new file), then the kernel's own copy, then
// plain reads and writes for file systems and devices that offer neither.
int CopyData(int in, int out, bool reflink, off_t& copied, bool& readFailed,
             CopyProgress& progress) {
  readFailed = false;
  copied = 0;
  struct stat cloned {};
  if (reflink && ioctl(out, FICLONE, in) == 0 && fstat(out, &cloned) == 0) {
    copied = cloned.st_size;
    return 0;
  }
  bool kernelCopy = true;
  Pieces pieces;
  for (;;) {
    if (Interrupted()) return EINTR;
    ssize_t n = copy_file_range(in, nullptr, out, nullptr, pieces.next(), 0);
    pieces.took();
    if (n == 0) return 0;
    if (n > 0) {
      copied += n;
      progress.advance(copied);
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
    constexpr size_t kChunk = 256 << 10;  // what a slow disk or a pipe takes in a moment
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
      size_t written = 0;
      const int err = base::WriteAll(out, std::string_view(buffer.get(), static_cast<size_t>(n)),
                                     {.stop = Interrupted}, &written);
      copied += static_cast<off_t>(written);
      if (err != 0) return err;
      progress.advance(copied);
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
  base::UniqueFd fd(memfd_create("CON", MFD_CLOEXEC));
  if (!fd) return -1;
  if (int err = WriteAll(fd.get(), text); err != 0 || lseek(fd.get(), 0, SEEK_SET) != 0) {
    errno = err != 0 ? err : ENOMEM;
    return -1;
  }
  return fd.release();
}

CopyResult CopyOne(const Source& source, const std::string& target, char drive,
                   const std::string& ofFiles) {
  base::UniqueFd in;
  Attempt opened = Retrying(drive, false, [&] {
    in.reset(source.path == "/dev/tty" ? ConsoleSource()
                                       : open(source.path.c_str(), O_RDONLY | O_CLOEXEC));
    return in.valid();
  });
  if (!opened.ok) {
    if (opened.device) return CopyResult::DeviceFailed;
    if (!Interrupted()) ReportError(opened.error, "File not found", source.name);
    return CopyResult::Failed;
  }
  struct stat st {};
  fstat(in.get(), &st);
  posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  CopyProgress progress{source.name, source.device ? 0 : st.st_size, ofFiles, {}};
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
      return made.device ? CopyResult::DeviceFailed : CopyResult::Failed;
    }
    if (isatty(out.fd())) progress.line.finish();  // COPY to CON: the text is on the screen
    bool readFailed = false;
    off_t copied = 0;
    int err = CopyData(in.get(), out.fd(), out.writtenBeside(), copied, readFailed, progress);
    // A source that changed while it was copied gives a target that matches neither its old
    // nor its new content: fail it, and keep the old target.
    // Files that tell no size (of /proc) are copied to their end as they are.
    struct stat end {};
    const bool changed =
        err == 0 && !source.device &&
        (fstat(in.get(), &end) != 0 || !SameTime(end.st_mtim, source.start.st_mtim) ||
         end.st_size != source.start.st_size ||
         (copied != source.start.st_size && source.start.st_size != 0));
    if (changed) {
      Message("File changed during copy - " + source.name);
      return CopyResult::Failed;
    }
    if (err == 0 && out.regular() && !source.device) {
      const timespec times[2] = {st.st_atim, st.st_mtim};
      futimens(out.fd(), times);
    }
    if (err == 0) err = out.commit(true);
    if (err == 0) return CopyResult::Copied;
    out.discard();
    int code = CriticalCodeFor(err, !readFailed);
    if (code >= 0 && CriticalError(code, 'C', !readFailed) == CriticalAction::Retry) {
      lseek(in.get(), 0, SEEK_SET);
      continue;
    }
    if (code < 0) ReportWriteFailure(err);
    return code >= 0 ? CopyResult::DeviceFailed : CopyResult::Failed;
  }
}

void ShowCopied(int n) {
  char line[64];
  snprintf(line, sizeof line, "%9d File(s) copied", n);
  Out().line(line);
}

// The target of each source, in the order of `sel`, or nullopt (with the message given) when
// the target cannot take them. A name that exists in another case is that file, as a DOS
// name is found; a file name as target is the target of every source; a device named by
// NUL or CON is its own name in any directory.
std::optional<std::vector<std::string>> Targets(const Invocation& inv, const Selection& sel,
                                                const std::string& sourceDevice,
                                                const std::string& targetDevice) {
  std::vector<std::string> dests;
  if (!targetDevice.empty()) {
    dests.assign(sel.entries.size(), targetDevice);
    return dests;
  }
  auto target = ResolveDrive(inv.args.size() > 1 ? inv.args[1] : "", true);
  if (!target) return std::nullopt;
  if (target->error != host::DosPathError::None) {
    Message(DeniedOr(target->lookupError, "Path not found"));
    return std::nullopt;
  }
  struct stat st {};
  const bool exists = stat(target->hostPath.c_str(), &st) == 0;
  const bool targetIsDirectory = exists && S_ISDIR(st.st_mode);
  if (!targetIsDirectory && target->endsWithSeparator) {
    Message("Path not found");
    return std::nullopt;
  }
  const std::string& targetPath = target->hostPath;
  const std::string last = targetPath.substr(targetPath.rfind('/') + 1);  // all when no '/'
  if (!sourceDevice.empty() && targetIsDirectory) {
    dests.push_back(sourceDevice);
  } else if (targetIsDirectory || HasWildcards(last)) {
    const std::string targetDir = targetIsDirectory ? targetPath : DirectoryOf(targetPath);
    host::NameFinder names(targetDir);
    for (const DirEntry& entry : sel.entries) {
      std::string wanted = targetIsDirectory ? entry.name : ApplyMask(last, entry.name);
      std::string found = names.find(wanted);
      dests.push_back(JoinPath(targetDir, found.empty() ? wanted : found));
    }
  } else {
    dests.assign(sel.entries.size(), targetPath);
  }
  // Several sources may go to one device or FIFO, which joins nothing on a disk.
  std::vector<std::string> sorted = dests;
  std::sort(sorted.begin(), sorted.end());
  if (!(exists && !S_ISREG(st.st_mode) && !targetIsDirectory) &&
      std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
    Message("Several files cannot be copied into one file");
    return std::nullopt;
  }
  return dests;
}

// Whether `source` may be copied to `dest`: it is still there, it is a file, the target is
// not the source itself nor a directory, and an existing file may be overwritten (asked
// unless `overwriteAll`, which an answer of All sets). Gives the message when it may not.
bool MayCopy(Source& source, const std::string& dest, bool& overwriteAll) {
  if (stat(source.path.c_str(), &source.start) != 0) {
    Message("File not found - " + source.name);
    return false;
  }
  if (!source.device && !S_ISREG(source.start.st_mode)) {
    Message("Access denied - " + source.name);  // a device or pipe has no end to copy to
    return false;
  }
  struct stat to {};
  if (stat(dest.c_str(), &to) != 0) return true;
  if (base::SameFile(source.start, to)) {
    Message("File cannot be copied onto itself");
    return false;
  }
  if (S_ISDIR(to.st_mode)) {
    Message("Access denied - " + source.name);
    return false;
  }
  // Replacing a file by renaming onto it would not ask its mode; DOS kept a read-only one.
  if (IsReadOnlyFile(AT_FDCWD, dest.c_str(), to)) {
    ReportError(EACCES, "", DosFileName(dest));
    return false;
  }
  // A device or FIFO loses nothing to what is written into it.
  if (overwriteAll || !S_ISREG(to.st_mode)) return true;
  char answer = AskKey("Overwrite " + Visible(DosFileName(dest)) + " (Yes/No/All)? ", "YNA");
  if (answer == 'A') overwriteAll = true;
  return answer == 'Y' || answer == 'A';  // a source left behind: a move must not delete it
}

int Copy(const Invocation& inv) {
  if (!ArgumentCount(inv, 1, 2)) return 1;
  if (inv.args[0].find('+') != std::string::npos) {
    Message("Files cannot be joined into one file");
    return 1;
  }
  // NUL and CON, as source or as target, are the devices.
  const std::string sourceDevice = DeviceFor(inv.args[0]);
  const std::string targetDevice = inv.args.size() > 1 ? DeviceFor(inv.args[1]) : "";
  Selection sel;
  if (!sourceDevice.empty()) {
    sel.entries.push_back({inv.args[0], DT_UNKNOWN});
  } else {
    SelectFailure failure = Select(inv.args[0], true, sel);
    if (failure == SelectFailure::None && sel.entries.empty()) {
      failure = SelectFailure::FileNotFound;
    }
    if (failure != SelectFailure::None) {
      ReportSelectFailure(failure);
      ShowCopied(0);
      return 1;
    }
  }
  const auto dests = Targets(inv, sel, sourceDevice, targetDevice);
  if (!dests) {
    ShowCopied(0);
    return 1;
  }

  int count = 0;
  bool failed = false;
  bool overwriteAll = inv.has('Y');
  for (size_t i = 0; i < sel.entries.size() && !Interrupted(); ++i) {
    const std::string& dest = (*dests)[i];
    Source source;
    source.name = sel.entries[i].name;
    source.device = !sourceDevice.empty();
    source.path = source.device ? sourceDevice : JoinPath(sel.dir, source.name);
    if (!MayCopy(source, dest, overwriteAll)) {
      failed = true;
      continue;
    }
    if (sel.wildcard) Out().line(Visible(source.name));
    const std::string ofFiles =
        sel.wildcard ? "file " + GroupDigits(i + 1) + " of " + GroupDigits(sel.entries.size()) : "";
    CopyResult r = CopyOne(source, dest, sel.drive, ofFiles);
    if (r == CopyResult::Copied) {
      ++count;
    } else {
      failed = true;
      if (r == CopyResult::DeviceFailed) break;  // the disk fails the rest of the command too
    }
  }
  ShowCopied(count);
  return failed || count == 0 ? 1 : 0;
}

}  // namespace

const Command kCopy{"COPY", nullptr, "Y", kHelp, Copy};

}  // namespace dircmd
