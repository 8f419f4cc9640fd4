/*
 * Lists the names that SelectNames collects, either one to a line with size and time or, with /W,
 * in columns. Every listing line goes through one Pager, whose result tells the loops whether to
 * go on, so a key wait that fails, broken output or an interrupt ends the listing early. Totals
 * are added up while the entries are processed, so ShowTotals has to run last, and it is skipped
 * when the listing was cut short.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "host/base/unique_fd.h"
#include "host/base/utf8_bytes.h"
#include "interpreter/commands.h"
#include "interpreter/keyboard.h"
#include "interpreter/output.h"
#include "interpreter/select.h"
#include "interpreter/signals.h"

namespace dircmd {
namespace {

const char kHelp[] =
    "Lists the files in a directory.\n"
    "\n"
    "DIR [path][mask] [/W] [/P] [/A]\n"
    "\n"
    "  path  the directory to list; the current one when omitted\n"
    "  mask  which names to list, with * and ? (see DIRCMD /?); hidden files (names\n"
    "        that begin with a dot) only when the mask begins with a dot\n"
    "  /W    wide: names only, several to a line, directories in [brackets];\n"
    "        sizes are not added up, so that no file has to be looked at\n"
    "  /P    waits for a key after each screenful\n"
    "  /A    lists every name the mask matches, hidden files too";

constexpr int kScreenLines = 23;

// Writes lines, and with /P stops after each screenful until a key comes.
class Pager {
 public:
  explicit Pager(bool pause) : pause_(pause) {}
  // Returns false when the caller should stop listing. The heading counts towards the screenful
  // too: after its three lines, the first pause comes after 20 entries.
  bool line(std::string_view text) {
    Out().line(text);
    if (pause_ && ++lines_ == kScreenLines) {
      lines_ = 0;
      Say("Press any key to continue . . .");
      int key = ReadKey();
      // Ends the prompt's row before the key is judged, so that whatever is written next starts on
      // a row of its own.
      Say(LineEnd(STDERR_FILENO));
      if (key < 0) return false;
    }
    return !Out().broken() && !Interrupted();
  }

 private:
  bool pause_;
  int lines_ = 0;
};

// A name as it is printed: the name itself unless it holds a byte that Visible changes.
std::string_view Shown(std::string_view name, std::string& scratch) {
  // 0xC2 leads the characters U+0080 to U+00BF, among them the C1 controls. Other names are
  // returned without a copy. The result may point into `scratch`, so it holds only until the next
  // call with the same `scratch`.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == 0xC2) {
      scratch = Visible(std::string(name));
      return scratch;
    }
  }
  return name;
}

// The wide form leaves `bytes` at 0, since it reads no sizes.
struct Totals {
  unsigned long long files = 0, dirs = 0, bytes = 0;
};

// The long form of entry `i`, which is looked at as it is shown.
std::string FormatLine(int dirFd, const NameList& names, size_t i, Totals& totals,
                       std::string& scratch) {
  bool directory = false;
  unsigned long long size = 0;
  time_t modified = 0;
  struct stat st {};
  // A link is followed first, so one to a directory is listed as <DIR>; one that names nothing
  // falls back to the link itself. If both looks fail, the entry still counts as a file, with size
  // 0 and time 0.
  if (fstatat(dirFd, names.name(i), &st, 0) == 0 ||
      fstatat(dirFd, names.name(i), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    directory = S_ISDIR(st.st_mode);
    size = static_cast<unsigned long long>(st.st_size);
    modified = st.st_mtime;
  }
  if (directory) {
    ++totals.dirs;
  } else {
    ++totals.files;
    totals.bytes += size;
  }
  tm t{};
  localtime_r(&modified, &t);
  char stamp[64];
  snprintf(stamp, sizeof stamp, "%02d-%02d-%04d  %02d:%02d", t.tm_mon + 1, t.tm_mday,
           t.tm_year + 1900, t.tm_hour, t.tm_min);
  std::string field = directory ? "   <DIR>         " : GroupDigits(size);
  // Right-aligns the size in the 17 columns that the <DIR> field also fills: a size of 5
  // characters gets 12 spaces before it.
  if (field.size() < 17) field.insert(0, 17 - field.size(), ' ');
  std::string line = std::string(stamp) + "  " + field + " ";
  line += Shown(names.view(i), scratch);
  return line;
}

// Names only, in columns as wide as the widest name; false when the listing was cut short.
// Only the entries whose type the directory did not tell are asked about, so that a large
// directory lists at once.
bool ShowWide(int dirFd, NameList& names, Totals& totals, Pager& pager) {
  std::string scratch;
  size_t widest = 0;
  names.index();  // the pass over every name in the order of memory, then the sort
  for (size_t i = 0; i < names.size(); ++i) {
    const bool directory = IsDirectoryEntry(dirFd, names.name(i), names.type(i), true);
    // Stores the answer as one of two types, so the second loop can tell directories without
    // asking the system again.
    names.setType(i, directory ? DT_DIR : DT_REG);
    ++(directory ? totals.dirs : totals.files);
    // The 2 is for the brackets around a directory. Characters are counted rather than bytes, so
    // names beyond ASCII keep the columns aligned.
    widest = std::max(
        widest, base::utf8::CharacterCount(Shown(names.view(i), scratch)) + (directory ? 2 : 0));
  }
  names.sort();
  const size_t column = std::max<size_t>(16, widest + 2);
  // A widest name of 20 gives columns of 22 and 3 names to a line; one of 90 gives 80 / 92 = 0,
  // raised to 1 so that the remainder below never divides by zero.
  const size_t perLine = std::max<size_t>(1, 80 / column);
  std::string row;
  bool going = true;
  for (size_t i = 0; i < names.size() && going; ++i) {
    names.prefetch(i + 16);
    const std::string_view name = Shown(names.view(i), scratch);
    const bool directory = names.type(i) == DT_DIR;
    if (directory) row += '[';
    row += name;
    if (directory) row += ']';
    // A full row, or the last one however short, is written without padding after its final name.
    if ((i + 1) % perLine == 0 || i + 1 == names.size()) {
      going = pager.line(row);
      row.clear();
    } else {
      // Cannot wrap below zero, as `column` is at least the widest entry plus 2. A directory named
      // BIN in a column of 16 gets 16 - 3 - 2 = 11 spaces.
      row.append(column - base::utf8::CharacterCount(name) - (directory ? 2 : 0), ' ');
    }
  }
  return going;
}

void ShowTotals(const Totals& totals, const std::string& dir, bool wide, Pager& pager) {
  struct statvfs vfs {};
  unsigned long long freeBytes = 0;
  if (statvfs(dir.c_str(), &vfs) == 0) {
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. If statvfs
    // fails, 0 bytes free are shown.
    freeBytes = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
  }
  char line[160];
  if (wide) {
    snprintf(line, sizeof line, "%16llu File(s)", totals.files);
  } else {
    snprintf(line, sizeof line, "%16llu File(s) %14s bytes", totals.files,
             GroupDigits(totals.bytes).c_str());
  }
  pager.line(line);
  snprintf(line, sizeof line, "%16llu Dir(s)  %14s bytes free", totals.dirs,
           GroupDigits(freeBytes).c_str());
  pager.line(line);
}

int Dir(const Invocation& inv) {
  if (!ArgumentCount(inv, 0, 1)) return 1;
  TerminalLines terminal;
  Selection sel;
  NameList names;
  SelectFailure failure =
      SelectNames(inv.args.empty() ? "" : inv.args[0], false, sel, names, inv.has('A'));
  // FileNotFound is left out here because the directory itself was found: the heading is printed
  // first and the message follows below it.
  if (failure == SelectFailure::PathNotFound || failure == SelectFailure::Reported ||
      failure == SelectFailure::AccessDenied) {
    ReportSelectFailure(failure);
    return 1;
  }
  Pager pager(inv.has('P'));
  pager.line(std::string(" Volume in drive ") + sel.drive + " has no label");
  pager.line(" Directory of " + Visible(DosDirectoryName(sel.dir)));
  pager.line("");
  if (failure == SelectFailure::FileNotFound || names.empty()) {
    ReportSelectFailure(SelectFailure::FileNotFound);
    return 1;
  }
  if (isatty(STDOUT_FILENO)) Out().flush();  // the heading shows while a large list is sorted
  base::UniqueFd dir(open(sel.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Totals totals;
  bool going = true;
  if (inv.has('W')) {
    going = ShowWide(dir.get(), names, totals, pager);
  } else {
    std::string scratch;
    names.sort();
    for (size_t i = 0; i < names.size() && going; ++i) {
      going = pager.line(FormatLine(dir.get(), names, i, totals, scratch));
    }
  }
  // The totals would cover only part of a long listing that was stopped, so none are shown.
  if (!going) return 1;
  ShowTotals(totals, sel.dir, inv.has('W'), pager);
  return 0;
}

}  // namespace

const Command kDir{"DIR", nullptr, "WPA", kHelp, Dir, Joining::OnePath};

}  // namespace dircmd
