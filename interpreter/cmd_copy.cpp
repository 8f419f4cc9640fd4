#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/base/host_path.h"
#include "host/base/same_file.h"
#include "host/base/unique_fd.h"
#include "host/base/write_all.h"
#include "interpreter/commands.h"
#include "interpreter/copy_data.h"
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
    "copied onto itself. Each copy is written as a file without a name beside the\n"
    "target and put in place when it is complete, with the old file's mode and\n"
    "owner. A link is followed as the system follows it, and one that names\n"
    "nothing is not written through; a file with several names, or reached\n"
    "through a link, gets the complete copy written into it at the end, and a\n"
    "device or a FIFO is written directly. A file that changes while it is\n"
    "copied fails.\n"
    "A read-only file (one its owner or the user may not write) is not replaced:\n"
    "\"Access denied\". Nor is a device, FIFO or socket in a target directory that\n"
    "has a source's name: only a target named in full is written as a device. A\n"
    "mask leaves hidden files (names that begin with a dot) alone unless it begins\n"
    "with a dot itself.\n"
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

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A source to copy: a file, or a device named by NUL or CON. `start` is how the file was
// when COPY opened it.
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

// Where the sources go: names in one directory, which is opened once.
struct Destinations {
  TargetDirectory dir;
  std::string dirPath;             // its host path, for the question
  std::vector<std::string> names;  // in the order of the sources
  std::vector<char> absent;        // the directory had no such name when it was read
  // The names are made from the sources' names (a directory or a mask as target), so none
  // was named by the user: one that is a device, a FIFO or a socket is not written.
  bool namesFromSources = false;
  std::string path(size_t i) const { return JoinPath(dirPath, names[i]); }
};

// Opens a source file that COPY may copy (a regular file), or says why not. Opened without
// waiting, so a FIFO put in its place cannot hold COPY up.
CopyResult OpenSource(Source& source, unsigned char type, char drive, base::UniqueFd& in) {
  if (source.device) {
    if (stat(source.path.c_str(), &source.start) != 0) {
      Message("File not found - " + source.name);
      return CopyResult::Failed;
    }
    return CopyResult::Copied;  // opened once the target may be written
  }
  // A device is never opened (that alone may act on it): the type the directory told, or
  // else what the file is now, keeps it out.
  bool regular = type == DT_REG;
  if (type == DT_LNK || type == DT_UNKNOWN) {
    struct stat st {};
    if (stat(source.path.c_str(), &st) != 0) {
      ReportError(errno, "File not found", source.name);
      return CopyResult::Failed;
    }
    regular = S_ISREG(st.st_mode);
  }
  if (!regular) {
    Message("Access denied - " + source.name);  // a device or pipe has no end to copy to
    return CopyResult::Failed;
  }
  Attempt opened = Retrying(drive, false, [&] {
    in.reset(open(source.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return in.valid() && fstat(in.get(), &source.start) == 0;
  });
  if (!opened.ok) {
    if (opened.device) return CopyResult::DeviceFailed;
    if (!Interrupted()) ReportError(opened.error, "File not found", source.name);
    return CopyResult::Failed;
  }
  if (!S_ISREG(source.start.st_mode)) {
    Message("Access denied - " + source.name);
    return CopyResult::Failed;
  }
  return CopyResult::Copied;
}

CopyResult CopyOne(const Source& source, base::UniqueFd& in, Destinations& dests, size_t i,
                   const struct stat* known, char drive, CopyMethods& methods,
                   const std::string& ofFiles) {
  if (source.device) {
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
  } else if (source.start.st_size >= (1 << 20)) {
    posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  CopyProgress progress{source.name, source.device ? 0 : source.start.st_size, ofFiles, {}};
  bool absent = dests.absent[i] != 0;
  for (;;) {
    TargetFile out;
    if (dests.namesFromSources) out.acceptOnlyRegularFiles();
    out.keepNamesMadeMeanwhile();  // it was not asked about
    int failure = 0;
    Attempt made = Retrying('C', true, [&] {
      failure =
          out.open(dests.dir, dests.names[i], false, source.start.st_mode & 07777, known, absent);
      known = nullptr;  // what was looked at holds for the first attempt only
      absent = false;
      errno = failure;
      return failure == 0;
    });
    if (!made.ok) {
      if (!made.device) ReportTargetFailure(failure);
      return made.device ? CopyResult::DeviceFailed : CopyResult::Failed;
    }
    // COPY to CON: the text is on the screen
    if (!out.regular() && isatty(out.fd())) progress.line.finish();
    bool readFailed = false;
    off_t copied = 0;
    const off_t expected = source.device ? 0 : source.start.st_size;
    CopyRequest request;
    request.expected = expected;
    request.fresh = out.fresh();
    request.stop = Interrupted;
    request.progress = [&progress](off_t done) { progress.advance(done); };
    int err = CopyData(in.get(), out.fd(), request, methods, copied, readFailed);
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
      out.setTimes(source.start.st_atim, source.start.st_mtim);
    }
    if (err == 0) err = out.commit(true);
    if (err == 0) return CopyResult::Copied;
    out.discard();
    if (err == EEXIST) {  // made by another program while we copied: not ours to replace
      ReportError(EACCES, "", DosFileName(dests.path(i)));
      return CopyResult::Failed;
    }
    int code = CriticalCodeFor(err, !readFailed);
    if (code >= 0 &&
        CriticalError(code, readFailed ? drive : 'C', !readFailed) == CriticalAction::Retry) {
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

// Enough names that reading their directory once costs less than looking each one up.
constexpr size_t kReadTargetDirectoryFrom = 8;

// The target of each source, in the order of `sel`, in `dests`, or false (with the message
// given) when the target cannot take them. A name that exists in another case is that file,
// as a DOS name is found; a file name as target is the target of every source; a device
// named by NUL or CON is its own name in any directory.
bool Targets(const Invocation& inv, const Selection& sel, const std::string& sourceDevice,
             const std::string& targetDevice, Destinations& dests) {
  const size_t count = sel.entries.size();
  dests.absent.assign(count, 0);
  auto openDirectory = [&dests](std::string dir) {
    dests.dirPath = std::move(dir);
    if (int err = dests.dir.open(dests.dirPath); err != 0) {
      ReportError(err, "Path not found");
      return false;
    }
    return true;
  };
  auto toDevice = [&](const std::string& device) {
    dests.names.assign(count, std::string(base::LastComponent(device)));
    return openDirectory(base::DirectoryOf(device));
  };
  if (!targetDevice.empty()) return toDevice(targetDevice);
  auto target = ResolveDrive(inv.args.size() > 1 ? inv.args[1] : "", true);
  if (!target) return false;
  if (target->error != host::DosPathError::None) {
    Message(DeniedOr(target->lookupError, "Path not found"));
    return false;
  }
  struct stat st {};
  const bool exists = stat(target->hostPath.c_str(), &st) == 0;
  const bool targetIsDirectory = exists && S_ISDIR(st.st_mode);
  if (!targetIsDirectory && target->endsWithSeparator) {
    Message("Path not found");
    return false;
  }
  const std::string& targetPath = target->hostPath;
  const std::string last(base::LastComponent(targetPath));
  if (!sourceDevice.empty() && targetIsDirectory) return toDevice(sourceDevice);
  if (targetIsDirectory || HasWildcards(last)) {
    const std::string targetDir = targetIsDirectory ? targetPath : base::DirectoryOf(targetPath);
    host::NameFinder names(targetDir, count >= kReadTargetDirectoryFrom);
    for (size_t i = 0; i < count; ++i) {
      const std::string& name = sel.entries[i].name;
      std::string wanted = targetIsDirectory ? name : ApplyMask(last, name);
      std::string found = names.find(wanted);
      dests.absent[i] = found.empty();
      dests.names.push_back(found.empty() ? std::move(wanted) : std::move(found));
    }
    dests.namesFromSources = true;
    if (!openDirectory(targetDir)) return false;
  } else {
    dests.names.assign(count, last);
    if (!openDirectory(base::DirectoryOf(targetPath))) return false;
  }
  // Several sources may go to one device or FIFO, which joins nothing on a disk.
  std::vector<std::string> sorted = dests.names;
  std::sort(sorted.begin(), sorted.end());
  if (!(exists && !S_ISREG(st.st_mode) && !targetIsDirectory) &&
      std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
    Message("Several files cannot be copied into one file");
    return false;
  }
  return true;
}

// Whether `source` may be copied to target `i`: the target is not the source itself nor a
// directory nor a link that names nothing, and an existing file may be overwritten (asked
// unless `overwriteAll`, which an answer of All sets). Gives the message when it may not.
// `to` gets the target's lstat, and `known` tells whether it did.
bool MayCopy(const Source& source, Destinations& dests, size_t i, bool& overwriteAll,
             struct stat& to, bool& known) {
  known = false;
  if (dests.absent[i]) return true;
  const int dir = dests.dir.fd();
  const char* name = dests.names[i].c_str();
  if (fstatat(dir, name, &to, AT_SYMLINK_NOFOLLOW) != 0) {
    dests.absent[i] = errno == ENOENT;
    return true;  // else opening tells
  }
  known = true;
  struct stat real = to;
  if (S_ISLNK(to.st_mode) && fstatat(dir, name, &real, 0) != 0) {
    if (errno != ENOENT) return true;  // a link the system will not follow: opening tells
    ReportTargetFailure(kDanglingLink);
    return false;
  }
  if (base::SameFile(source.start, real)) {
    Message("File cannot be copied onto itself");
    return false;
  }
  if (S_ISDIR(real.st_mode)) {
    Message("Access denied - " + source.name);
    return false;
  }
  // Replacing a file by renaming onto it would not ask its mode; DOS kept a read-only one.
  // A device met by a source's name (null in /dev) would take the copy and keep nothing,
  // and a move would then delete the only one.
  if (IsReadOnlyFile(dir, name, real) || (dests.namesFromSources && !S_ISREG(real.st_mode))) {
    ReportError(EACCES, "", DosFileName(dests.path(i)));
    return false;
  }
  // A device or FIFO the user named loses nothing to what is written into it.
  if (overwriteAll || !S_ISREG(real.st_mode)) return true;
  char answer =
      AskKey("Overwrite " + Visible(DosFileName(dests.path(i))) + " (Yes/No/All)? ", "YNA");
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
  Destinations dests;
  if (!Targets(inv, sel, sourceDevice, targetDevice, dests)) {
    ShowCopied(0);
    return 1;
  }

  int count = 0;
  bool failed = false;
  bool overwriteAll = inv.has('Y');
  CopyMethods methods;
  for (size_t i = 0; i < sel.entries.size() && !Interrupted(); ++i) {
    Source source;
    source.name = sel.entries[i].name;
    source.device = !sourceDevice.empty();
    source.path = source.device ? sourceDevice : JoinPath(sel.dir, source.name);
    base::UniqueFd in;
    CopyResult r = OpenSource(source, sel.entries[i].type, sel.drive, in);
    struct stat to {};
    bool known = false;
    if (r == CopyResult::Copied && !MayCopy(source, dests, i, overwriteAll, to, known)) {
      r = CopyResult::Failed;
    }
    if (r == CopyResult::Copied) {
      if (sel.wildcard) Out().line(Visible(source.name));
      const std::string ofFiles =
          sel.wildcard ? "file " + GroupDigits(i + 1) + " of " + GroupDigits(sel.entries.size())
                       : "";
      r = CopyOne(source, in, dests, i, known ? &to : nullptr, sel.drive, methods, ofFiles);
    }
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
