#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "interpreter/commands.h"
#include "interpreter/console.h"
#include "interpreter/output.h"
#include "interpreter/select.h"

namespace dircmd {
namespace {

const char kHelp[] =
    "Lists the files in a directory.\n"
    "\n"
    "DIR [path][mask] [/W] [/P]\n"
    "\n"
    "  path  the directory to list; the current one when omitted\n"
    "  mask  which names to list, with * and ? (see DIRCMD /?)\n"
    "  /W    wide: names only, several to a line, directories in [brackets];\n"
    "        sizes are not added up, so that no file has to be looked at\n"
    "  /P    waits for a key after each screenful";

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

int Dir(const Invocation& inv) {
  if (!ArgumentCount(inv, 0, 1)) return 1;
  Selection sel;
  SelectFailure failure = Select(inv.args.empty() ? "" : inv.args[0], false, sel);
  if (failure == SelectFailure::PathNotFound || failure == SelectFailure::Reported) {
    ReportSelectFailure(failure);
    return 1;
  }
  Pager pager(inv.has('P'));
  pager.line(std::string(" Volume in drive ") + sel.drive + " has no label");
  pager.line(" Directory of " + Visible(DosDirectoryName(sel.dir)));
  pager.line("");
  if (failure == SelectFailure::FileNotFound || sel.names.empty()) {
    Message("File Not Found");
    return 1;
  }

  int dirFd = open(sel.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<Listed> listed;
  listed.reserve(sel.names.size());
  unsigned long long files = 0, dirs = 0, bytes = 0;
  const bool wide = inv.has('W');
  for (size_t i = 0; i < sel.names.size(); ++i) {
    std::string& name = sel.names[i];
    Listed e;
    struct stat st {};
    if (wide) {
      e.directory = sel.types[i] == DT_DIR ||
                    ((sel.types[i] == DT_UNKNOWN || sel.types[i] == DT_LNK) &&
                     fstatat(dirFd, name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode));
    } else if (fstatat(dirFd, name.c_str(), &st, 0) == 0 ||
               fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      e.directory = S_ISDIR(st.st_mode);
      e.size = static_cast<unsigned long long>(st.st_size);
      e.modified = st.st_mtime;
    }
    e.name = Visible(std::move(name));
    if (e.directory) {
      ++dirs;
    } else {
      ++files;
      bytes += e.size;
    }
    listed.push_back(std::move(e));
  }

  bool going = true;
  if (inv.has('W')) {
    size_t widest = 0;
    for (const Listed& e : listed) {
      widest = std::max(widest, DisplayWidth(e.name) + (e.directory ? 2 : 0));
    }
    const size_t column = std::max<size_t>(16, widest + 2);
    const size_t perLine = std::max<size_t>(1, 80 / column);
    std::string row;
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
  } else {
    for (size_t i = 0; i < listed.size() && going; ++i) going = pager.line(FormatLine(listed[i]));
  }
  if (dirFd >= 0) close(dirFd);
  if (!going) return 1;

  struct statvfs vfs {};
  unsigned long long freeBytes = 0;
  if (statvfs(sel.dir.c_str(), &vfs) == 0) {
    freeBytes = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
  }
  char line[160];
  if (wide) {
    snprintf(line, sizeof line, "%16llu File(s)", files);
  } else {
    snprintf(line, sizeof line, "%16llu File(s) %14s bytes", files, GroupDigits(bytes).c_str());
  }
  pager.line(line);
  snprintf(line, sizeof line, "%16llu Dir(s)  %14s bytes free", dirs,
           GroupDigits(freeBytes).c_str());
  pager.line(line);
  return 0;
}

}  // namespace

const Command kDir{"DIR", nullptr, "WP", kHelp, Dir, Joining::OnePath};

}  // namespace dircmd
