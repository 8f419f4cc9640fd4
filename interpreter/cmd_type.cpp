#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "host/base/same_file.h"
#include "host/base/unique_fd.h"
#include "interpreter/commands.h"
#include "interpreter/console_text.h"
#include "interpreter/critical.h"
#include "interpreter/errors.h"
#include "interpreter/keyboard.h"
#include "interpreter/output.h"
#include "interpreter/progress.h"
#include "interpreter/select.h"
#include "interpreter/signals.h"
#include "interpreter/wildcard.h"

namespace dircmd {
namespace {

const char kHelp[] =
    "Shows the contents of text files.\n"
    "\n"
    "TYPE [path]name [...]\n"
    "\n"
    "  name  a file, or a mask with * and ? for each matching file in turn (hidden\n"
    "        files, names that begin with a dot, only when the mask begins with one)\n"
    "\n"
    "On a terminal a file is shown as the PC showed it: as UTF-8 when all of it\n"
    "is UTF-8, else as code page 437; control characters other than bell,\n"
    "backspace, tab, line feed and carriage return as their symbols; Ctrl+Z ends\n"
    "the text. Into a file or a pipe the bytes go unchanged.";

enum class Shown { Ok, Failed, DeviceFailed };

constexpr size_t kChunk = 256 * 1024;

// `name` is how messages show the file: as typed, or its name in the directory a mask read.
Shown ShowFile(const std::string& path, const std::string& name, char drive) {
  // Opened without waiting: a FIFO would wait for a writer that may never come.
  base::UniqueFd file;
  Attempt opened = Retrying(drive, false, [&] {
    file.reset(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    return file.valid();
  });
  if (!opened.ok) {
    if (opened.device) return Shown::DeviceFailed;
    ReportError(opened.error, "File not found", name);
    return Shown::Failed;
  }
  const int fd = file.get();
  struct stat in {
  }, out{};
  fstat(fd, &in);
  // A FIFO or socket has no end of its own; a directory is no text.
  if (S_ISDIR(in.st_mode) || S_ISFIFO(in.st_mode) || S_ISSOCK(in.st_mode)) {
    ReportError(EACCES, "", name);
    return Shown::Failed;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (fstat(STDOUT_FILENO, &out) == 0 && base::SameFile(in, out)) {
    Message("Input and output file cannot be the same");
    return Shown::Failed;
  }
  // A regular file is shown as long as it was when opened, so output appended to it cannot
  // feed itself; files that tell no size (of /proc) are read to their end.
  const bool bounded = S_ISREG(in.st_mode) && in.st_size > 0;
  off_t left = in.st_size;
  Out().flush();
  static std::unique_ptr<char[]> buffer(new char[kChunk]);
  // On a terminal the text is shown as the console showed it; into a file or a pipe its
  // bytes go unchanged, with a progress line while that takes long.
  std::optional<ConsoleText> text;
  std::optional<Progress> progress;
  if (isatty(STDOUT_FILENO)) {
    text.emplace(CharsetOf(fd));
  } else {
    progress.emplace();
  }
  std::string shown;
  Shown result = Shown::Ok;
  while (!bounded || left > 0) {
    if (Interrupted()) {
      result = Shown::Failed;
      break;
    }
    size_t want = bounded && left < static_cast<off_t>(kChunk) ? static_cast<size_t>(left) : kChunk;
    if (!S_ISREG(in.st_mode) && !WaitForInput(fd)) {  // a device may wait for its data
      result = Shown::Failed;
      break;
    }
    ssize_t n = read(fd, buffer.get(), want);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = CriticalCodeFor(errno, false);
      if (code >= 0 && CriticalError(code, drive, false) == CriticalAction::Retry) continue;
      if (code < 0) Message("Read error - " + name);
      result = code >= 0 ? Shown::DeviceFailed : Shown::Failed;
      break;
    }
    left -= n;
    const std::string_view chunk(buffer.get(), static_cast<size_t>(n));
    if (text) {
      shown.clear();
      text->feed(chunk, shown);
      Out().write(shown);
    } else {
      Out().write(chunk);
    }
    Out().flush();
    if (Out().broken()) {
      result = Shown::Failed;
      break;
    }
    if (text && text->ended()) break;
    if (progress) {
      progress->advance([&] {
        const off_t done = in.st_size - left;
        return ProgressLine{name,
                            BytesDone(static_cast<unsigned long long>(done),
                                      bounded ? static_cast<unsigned long long>(in.st_size) : 0)};
      });
    }
  }
  if (text && result == Shown::Ok) {
    shown.clear();
    text->finish(shown);
    Out().write(shown);
  }
  return result;
}

int Type(const Invocation& inv) {
  if (!ArgumentCount(inv, 1, inv.args.size())) return 1;
  TerminalLines terminal;
  bool failed = false;
  for (const std::string& arg : inv.args) {
    std::vector<std::pair<std::string, std::string>> files;  // host path, shown name
    char drive = 'C';
    if (HasWildcards(arg)) {
      Selection sel;
      SelectFailure failure = Select(arg, true, sel);
      if (failure == SelectFailure::None && sel.entries.empty()) {
        failure = SelectFailure::FileNotFound;
      }
      if (failure != SelectFailure::None) {
        ReportSelectFailure(failure);
        failed = true;
        continue;
      }
      for (const DirEntry& entry : sel.entries) {
        files.emplace_back(JoinPath(sel.dir, entry.name), entry.name);
      }
      drive = sel.drive;
    } else {
      auto p = ResolveDrive(arg, false);
      if (!p) {
        failed = true;
        break;
      }
      if (p->error != host::DosPathError::None) {
        Message(DeniedOr(p->lookupError, "Path not found"));
        failed = true;
        continue;
      }
      if (!p->exists) {
        ReportError(p->lookupError, "File not found", arg);
        failed = true;
        continue;
      }
      files.emplace_back(p->hostPath, arg);
    }
    for (const auto& [path, name] : files) {
      Shown s = ShowFile(path, name, drive);
      if (s != Shown::Ok) failed = true;
      if (s == Shown::DeviceFailed || Interrupted() || Out().broken()) return 1;
    }
  }
  return failed ? 1 : 0;
}

}  // namespace

const Command kType{"TYPE", nullptr, "", kHelp, Type, Joining::EachPath};

}  // namespace dircmd
