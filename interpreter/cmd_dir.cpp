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
  bool line(std::string_view text) {
    Out().line(text);
    if (pause_ && ++lines_ == kScreenLines) {
      lines_ = 0;
      Say("Press any key to continue . . .");
      int key = ReadKey();
      Say(LineEnd(STDERR_FILENO));
      if (key < 0) return false;
    }
    return !Out().broken() && !Interrupted();
  }

 private:
  bool pause_;
  int lines_ = 0;
};

size_t DisplayWidth(std::string_view s) {
  size_t width = 0;
  for (unsigned char c : s) width += (c & 0xC0) != 0x80;
  return width;
}

struct Listed {
  std::string name;
  bool directory = false;
  unsigned long long size = 0;
  time_t modified = 0;
};

std::string FormatLine(const Listed& e) {
  tm t{};
  localtime_r(&e.modified, &t);
  char stamp[64];
  snprintf(stamp, sizeof stamp, "%02d-%02d-%04d  %02d:%02d", t.tm_mon + 1, t.tm_mday,
           t.tm_year + 1900, t.tm_hour, t.tm_min);
  std::string field = e.directory ? "   <DIR>         " : GroupDigits(e.size);
  if (field.size() < 17) field.insert(0, 17 - field.size(), ' ');
  return std::string(stamp) + "  " + field + " " + e.name;
}

// What the listing shows of each entry, and the totals under it.
struct Listing {
  std::vector<Listed> entries;
  unsigned long long files = 0, dirs = 0, bytes = 0;
};

// Looks at each selected entry. The wide form asks the file system only about the entries
// whose type the directory did not tell, so that a large directory lists at once.
Listing Collect(Selection& sel, bool wide) {
  base::UniqueFd dir(open(sel.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int dirFd = dir.get();
  Listing out;
  out.entries.reserve(sel.entries.size());
  for (DirEntry& entry : sel.entries) {
    const std::string& name = entry.name;
    Listed e;
    struct stat st {};
    if (wide) {
      e.directory = entry.type == DT_DIR ||
                    ((entry.type == DT_UNKNOWN || entry.type == DT_LNK) &&
                     fstatat(dirFd, name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode));
    } else if (fstatat(dirFd, name.c_str(), &st, 0) == 0 ||
               fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      e.directory = S_ISDIR(st.st_mode);
      e.size = static_cast<unsigned long long>(st.st_size);
      e.modified = st.st_mtime;
    }
    e.name = Visible(std::move(entry.name));
    if (e.directory) {
      ++out.dirs;
    } else {
      ++out.files;
      out.bytes += e.size;
    }
    out.entries.push_back(std::move(e));
  }
  return out;
}

// Names only, in columns as wide as the widest name; false when the listing was cut short.
bool ShowWide(const std::vector<Listed>& listed, Pager& pager) {
  size_t widest = 0;
  for (const Listed& e : listed) {
    widest = std::max(widest, DisplayWidth(e.name) + (e.directory ? 2 : 0));
  }
  const size_t column = std::max<size_t>(16, widest + 2);
  const size_t perLine = std::max<size_t>(1, 80 / column);
  std::string row;
  bool going = true;
  for (size_t i = 0; i < listed.size() && going; ++i) {
    std::string shown = listed[i].directory ? "[" + listed[i].name + "]" : listed[i].name;
    bool endOfRow = (i + 1) % perLine == 0 || i + 1 == listed.size();
    if (endOfRow) {
      row += shown;
      going = pager.line(row);
      row.clear();
    } else {
      row += shown;
      row.append(column - DisplayWidth(shown), ' ');
    }
  }
  return going;
}

void ShowTotals(const Listing& listing, const std::string& dir, bool wide, Pager& pager) {
  struct statvfs vfs {};
  unsigned long long freeBytes = 0;
  if (statvfs(dir.c_str(), &vfs) == 0) {
    freeBytes = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
  }
  char line[160];
  if (wide) {
    snprintf(line, sizeof line, "%16llu File(s)", listing.files);
  } else {
    snprintf(line, sizeof line, "%16llu File(s) %14s bytes", listing.files,
             GroupDigits(listing.bytes).c_str());
  }
  pager.line(line);
  snprintf(line, sizeof line, "%16llu Dir(s)  %14s bytes free", listing.dirs,
           GroupDigits(freeBytes).c_str());
  pager.line(line);
}

int Dir(const Invocation& inv) {
  if (!ArgumentCount(inv, 0, 1)) return 1;
  Selection sel;
  SelectFailure failure = Select(inv.args.empty() ? "" : inv.args[0], false, sel, inv.has('A'));
  if (failure == SelectFailure::PathNotFound || failure == SelectFailure::Reported ||
      failure == SelectFailure::AccessDenied) {
    ReportSelectFailure(failure);
    return 1;
  }
  Pager pager(inv.has('P'));
  pager.line(std::string(" Volume in drive ") + sel.drive + " has no label");
  pager.line(" Directory of " + Visible(DosDirectoryName(sel.dir)));
  pager.line("");
  if (failure == SelectFailure::FileNotFound || sel.entries.empty()) {
    ReportSelectFailure(SelectFailure::FileNotFound);
    return 1;
  }
  const bool wide = inv.has('W');
  const Listing listing = Collect(sel, wide);
  bool going = true;
  if (wide) {
    going = ShowWide(listing.entries, pager);
  } else {
    for (size_t i = 0; i < listing.entries.size() && going; ++i) {
      going = pager.line(FormatLine(listing.entries[i]));
    }
  }
  if (!going) return 1;
  ShowTotals(listing, sel.dir, wide, pager);
  return 0;
}

}  // namespace

const Command kDir{"DIR", nullptr, "WPA", kHelp, Dir, Joining::OnePath};

}  // namespace dircmd
