#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "host/base/unique_fd.h"
#include "host/base/utf8_bytes.h"
#include "interpreter/channel.h"
#include "interpreter/commands.h"
#include "interpreter/console_text.h"
#include "interpreter/errors.h"
#include "interpreter/keyboard.h"
#include "interpreter/output.h"
#include "interpreter/select.h"
#include "interpreter/signals.h"

namespace dircmd {
namespace {

const char kHelp[] =
    "Shows its input a screenful at a time.\n"
    "\n"
    "command | MORE\n"
    "MORE < file\n"
    "MORE file\n"
    "\n"
    "After 24 lines (23 on the screen of the program that starts it with\n"
    "DIRMGR_CHANNEL) it shows \"-- More --\" and waits for a key from the\n"
    "keyboard; Q stops, any other key shows the next screenful.\n"
    "\n"
    "On a terminal the text is shown as TYPE shows it: as UTF-8 or as code page\n"
    "437, control characters as their symbols, up to a Ctrl+Z.";

constexpr int kColumns = 80;
constexpr char kPrompt[] = "-- More --";

class Pages {
 public:
  // `wrapsAtOnce`: the screen starts a new row as soon as column 80 is written, so a line of
  // exactly 80 columns and its line end take two rows; a VT terminal waits for the next
  // character before it wraps. That screen also scrolls only rows 1-24, so a page there is
  // 23 rows with the prompt on the 24th; a 24th row would scroll the first away unseen.
  Pages(bool paging, bool wrapsAtOnce)
      : paging_(paging), wrapsAtOnce_(wrapsAtOnce), rows_(wrapsAtOnce ? 23 : 24) {}

  // False once the user has asked to stop.
  bool feed(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      unsigned char c = static_cast<unsigned char>(data[i]);
      if (c == '\n') {
        if (!roomForMore()) return false;
        Out().write(previous_ == '\r' ? "\n" : Out().lineEnd());
        ++rowsDone_;
        column_ = 0;
      } else {
        bool advances = c >= 0x20 && !base::utf8::IsContinuation(c) && c != 0x7F;
        if (advances && column_ == kColumns) {  // the terminal wraps here
          ++rowsDone_;
          column_ = 0;
        }
        if (!roomForMore()) return false;
        if (c == '\r') column_ = 0;
        if (c == '\t') column_ = std::min(kColumns - 1, (column_ / 8 + 1) * 8);
        if (c == '\b' && column_ > 0) --column_;
        if (advances) ++column_;
        Out().write(std::string_view(data + i, 1));
        if (wrapsAtOnce_ && column_ == kColumns) {
          ++rowsDone_;
          column_ = 0;
        }
      }
      previous_ = static_cast<char>(c);
    }
    return !Out().broken();
  }

 private:
  // Before anything lands on the row below a full screen, waits for a key.
  bool roomForMore() {
    if (!paging_ || rowsDone_ < rows_) return true;
    Out().write(kPrompt);
    int key = ReadKey();
    Out().write("\r          \r");
    rowsDone_ = 0;
    return key >= 0 && key != 'q' && key != 'Q';
  }

  bool paging_;
  bool wrapsAtOnce_;
  int rows_;
  int rowsDone_ = 0;
  int column_ = 0;
  char previous_ = 0;
};

// The text of `fd` page by page; on a terminal as the console showed it. False once the
// user has asked to stop.
bool Page(int fd, Pages& pages) {
  std::optional<ConsoleText> text;
  if (isatty(STDOUT_FILENO)) text.emplace(CharsetOf(fd));
  char buffer[64 * 1024];
  std::string shown;
  for (;;) {
    if (!WaitForInput(fd)) return false;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    shown.clear();
    if (n <= 0) {
      if (!text) return true;
      text->finish(shown);
      return pages.feed(shown.data(), shown.size());
    }
    if (!text) {
      if (!pages.feed(buffer, static_cast<size_t>(n))) return false;
      continue;
    }
    text->feed(std::string_view(buffer, static_cast<size_t>(n)), shown);
    if (!pages.feed(shown.data(), shown.size())) return false;
    if (text->ended()) return true;
  }
}

int More(const Invocation& inv) {
  TerminalLines terminal;
  Pages pages(HaveTerminal(), HaveChannel());
  if (inv.args.empty()) {
    Page(STDIN_FILENO, pages);
    Out().flush();
    return Interrupted() ? 1 : 0;
  }
  for (const std::string& arg : inv.args) {
    auto p = ResolveDrive(arg, false);
    if (!p) return 1;
    base::UniqueFd fd(p->error == host::DosPathError::None && p->exists
                          ? open(p->hostPath.c_str(), O_RDONLY | O_CLOEXEC)
                          : -1);
    if (!fd) {
      ReportError(p->error == host::DosPathError::None && p->exists ? errno : p->lookupError,
                  "File not found", arg);
      return 1;
    }
    if (!Page(fd.get(), pages)) break;
  }
  Out().flush();
  return Interrupted() ? 1 : 0;
}

}  // namespace

const Command kMore{"MORE", nullptr, "", kHelp, More};

}  // namespace dircmd
