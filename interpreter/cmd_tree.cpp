/*
 * Prints a directory tree depth first with an explicit stack instead of recursion. Each Level on
 * the stack holds an open directory, its sorted names and the text drawn before its lines; the
 * loop takes the next subdirectory of the top level, prints it, opens it relative to its parent
 * and pushes it as a new Level. Lines go out through TreeWriter, whose result during the walk is
 * kept in one flag that ends it when output breaks or the user interrupts.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "host/base/unique_fd.h"
#include "interpreter/commands.h"
#include "interpreter/dirscan.h"
#include "interpreter/errors.h"
#include "interpreter/output.h"
#include "interpreter/progress.h"
#include "interpreter/select.h"
#include "interpreter/signals.h"

namespace dircmd {
namespace {

const char kHelp[] =
    "Shows the directory tree of the current drive, or of a path.\n"
    "\n"
    "TREE [path] [/F] [/A]\n"
    "\n"
    "  /F  lists the files of each directory too\n"
    "  /A  draws the tree with plain ASCII characters\n"
    "\n"
    "The tree starts printing at once and stays on the file system where it\n"
    "starts; from C:\\ it leaves out \\proc, \\sys and \\dev.";

// One directory on the path from the root to the place being printed; next is the index of the
// subdirectory to show after the ones already done.
struct Level {
  base::UniqueFd fd;
  std::vector<std::string> dirs;
  std::vector<std::string> files;
  size_t next = 0;
  std::string prefix;
};

// Each piece is four columns wide, like the four blanks used where no line runs on, so that the
// levels line up.
struct Glyphs {
  const char* branch;
  const char* lastBranch;
  const char* through;
};
constexpr Glyphs kBoxGlyphs{"\u251c\u2500\u2500\u2500", "\u2514\u2500\u2500\u2500", "\u2502   "};
constexpr Glyphs kAsciiGlyphs{"+---", "\\---", "|   "};

void ReadLevel(Level& level, bool withFiles) {
  std::vector<DirEntry> entries;
  ReadEntries(level.fd.get(), entries);
  for (DirEntry& e : entries) {
    if (IsDirectoryEntry(level.fd.get(), e, false)) {
      level.dirs.push_back(std::move(e.name));
    } else if (withFiles) {
      level.files.push_back(std::move(e.name));
    }
  }
  std::sort(level.dirs.begin(), level.dirs.end(), ListingOrder);
  std::sort(level.files.begin(), level.files.end(), ListingOrder);
}

class TreeWriter {
 public:
  bool line(const std::string& text) {
    Out().line(text);
    // The first screenful goes out line by line; after that in large blocks, or when the
    // walk has been slow for a moment.
    if (++lines_ <= 25) {
      Out().flush();
    } else {
      Out().flushIfStale();
    }
    return !Out().broken() && !Interrupted();
  }
  long lines() const { return lines_; }

 private:
  long lines_ = 0;
};

int Tree(const Invocation& inv) {
  if (!ArgumentCount(inv, 0, 1)) return 1;
  TerminalLines terminal;
  auto root = ResolveDrive(inv.args.empty() ? "\\" : inv.args[0], false);
  if (!root) return 1;
  struct stat rootStat {};
  base::UniqueFd rootFd;
  int err = root->lookupError;
  if (root->error == host::DosPathError::None && root->exists) {
    rootFd.reset(open(root->hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd) err = errno;
  }
  if (!rootFd || fstat(rootFd.get(), &rootStat) != 0) {
    Message(DeniedOr(err, "Invalid path") + " - " +
            (inv.args.empty() ? std::string("\\") : inv.args[0]));
    return 1;
  }
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;  // one descriptor per level of depth
    setrlimit(RLIMIT_NOFILE, &files);
  }
  const bool withFiles = inv.has('F');
  const Glyphs& g = inv.has('A') ? kAsciiGlyphs : kBoxGlyphs;
  std::string rootName = Visible(DosDirectoryName(root->hostPath));
  const bool fromHostRoot = rootName == "C:\\";

  TreeWriter out;
  out.line("Directory PATH listing");
  out.line(rootName);
  Progress progress;
  unsigned long long directories = 0;
  std::vector<Level> stack(1);
  stack[0].fd = std::move(rootFd);
  ReadLevel(stack[0], withFiles);
  bool any = false;
  bool going = true;
  // The files come before the subdirectories, so the vertical stroke is drawn beside them if
  // subdirectories follow. The closing gap line loses its trailing blanks: "|   " becomes "|".
  auto showFiles = [&](const Level& level) {
    for (const std::string& f : level.files) {
      if (!going) return;
      going = out.line(level.prefix + (level.dirs.empty() ? "    " : g.through) + Visible(f));
      any = true;
    }
    if (!level.files.empty() && going) {
      std::string gap = level.prefix + (level.dirs.empty() ? "" : g.through);
      while (!gap.empty() && gap.back() == ' ') gap.pop_back();
      going = out.line(gap);
    }
  };
  showFiles(stack[0]);
  while (!stack.empty() && going) {
    Level& top = stack.back();
    // Every subdirectory is done; dropping the level also lets go of its descriptor.
    if (top.next == top.dirs.size()) {
      stack.pop_back();
      continue;
    }
    const std::string& name = top.dirs[top.next++];
    const bool last = top.next == top.dirs.size();
    going = out.line(top.prefix + (last ? g.lastBranch : g.branch) + Visible(name));
    any = true;
    // The name is still listed but not entered, and only directly below the root: a directory
    // called proc further down is walked as usual.
    if (fromHostRoot && stack.size() == 1 && (name == "proc" || name == "sys" || name == "dev")) {
      continue;
    }
    // A directory that cannot be opened keeps its line and is passed over. O_NOFOLLOW makes a
    // symbolic link fail here too, so the walk cannot loop through one.
    base::UniqueFd fd(
        openat(top.fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) continue;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || st.st_dev != rootStat.st_dev) {
      continue;  // another file system mounted here
    }
    Level child;
    child.fd = std::move(fd);
    // With /A, the prefix grows by "|   " below a subdirectory that has siblings to come and by
    // four blanks below the last, so the stroke stops where no sibling follows.
    child.prefix = top.prefix + (last ? "    " : g.through);
    ReadLevel(child, withFiles);
    ++directories;
    progress.advance([&] {
      return ProgressLine{"", GroupDigits(directories) + " directories read"};
    });
    stack.push_back(std::move(child));  // `top` is not used after this
    showFiles(stack.back());
  }
  // Files set any as well, so with /F a root holding files but no subdirectories gets no such
  // message.
  if (!any && going) out.line("No subfolders exist");
  Out().flush();
  return going ? 0 : 1;
}

}  // namespace

const Command kTree{"TREE", nullptr, "FA", kHelp, Tree, Joining::OnePath};

}  // namespace dircmd
