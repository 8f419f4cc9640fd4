#include "interpreter/prompt.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "host/base/utf8_bytes.h"
#include "host/key.h"
#include "interpreter/commands.h"
#include "interpreter/keyboard.h"
#include "interpreter/keys.h"
#include "interpreter/output.h"
#include "interpreter/run.h"
#include "interpreter/select.h"
#include "interpreter/signals.h"

namespace dircmd {
namespace {

using base::utf8::IsContinuation;

// Columns on the screen: one for each character.
constexpr size_t Columns(std::string_view text) {
  return base::utf8::CharacterCount(text);
}

// The line being typed and where the cursor is in it, echoed as it changes. The echo moves
// the cursor with backspaces and rewrites what changed: nothing but plain text, which every
// terminal and the program's screen show alike.
class EditedLine {
 public:
  explicit EditedLine(bool echo) : echo_(echo) {}
  const std::string& text() const { return text_; }
  size_t cursor() const { return cursor_; }

  void show(const std::string& next, size_t nextCursor) {
    if (echo_) {
      size_t same = 0;
      while (same < text_.size() && same < next.size() && text_[same] == next[same]) ++same;
      while (same > 0 && ((same < next.size() && IsContinuation(next[same])) ||
                          (same < text_.size() && IsContinuation(text_[same])))) {
        --same;
      }
      std::string out;
      if (cursor_ > same) {
        out.append(Columns(std::string_view(text_).substr(same, cursor_ - same)), '\b');
      } else {
        out += next.substr(cursor_, same - cursor_);  // the same characters again
      }
      out += next.substr(same);
      const size_t was = Columns(std::string_view(text_).substr(same));
      const size_t now = Columns(std::string_view(next).substr(same));
      if (was > now) {
        out.append(was - now, ' ');
        out.append(was - now, '\b');
      }
      out.append(Columns(std::string_view(next).substr(nextCursor)), '\b');
      Out().write(out);
      Out().flush();
    }
    text_ = next;
    cursor_ = nextCursor;
  }
  // Moving, and typing or erasing at the end, take time for what changes only, so that a
  // long line costs no more per key than a short one.
  void moveTo(size_t at) {
    if (echo_) {
      const std::string_view line(text_);
      if (at < cursor_) {
        write(std::string(Columns(line.substr(at, cursor_ - at)), '\b'));
      } else {
        write(line.substr(cursor_, at - cursor_));  // the same characters again
      }
    }
    cursor_ = at;
  }
  void insert(const std::string& character) {
    if (cursor_ == text_.size()) {
      text_ += character;
      cursor_ = text_.size();
      if (echo_) write(character);
      return;
    }
    std::string next = text_;
    next.insert(cursor_, character);
    show(next, cursor_ + character.size());
  }
  void eraseAt(size_t at) {  // the character that starts at `at`
    if (at >= text_.size()) return;
    size_t end = at + 1;
    while (end < text_.size() && IsContinuation(text_[end])) ++end;
    if (end == text_.size() && cursor_ == end) {
      text_.erase(at);
      cursor_ = at;
      if (echo_) write("\b \b");
      return;
    }
    std::string next = text_;
    next.erase(at, end - at);
    show(next, at);
  }
  size_t before(size_t at) const {
    if (at == 0) return 0;
    do --at;
    while (at > 0 && IsContinuation(text_[at]));
    return at;
  }
  size_t after(size_t at) const {
    if (at >= text_.size()) return text_.size();
    do ++at;
    while (at < text_.size() && IsContinuation(text_[at]));
    return at;
  }

 private:
  static void write(std::string_view text) {
    Out().write(text);
    Out().flush();
  }
  bool echo_;
  std::string text_;
  size_t cursor_ = 0;
};

// The lines typed in this session, oldest first.
class History {
 public:
  void add(const std::string& line) {
    if (line.find_first_not_of(" \t") == std::string::npos) return;
    if (!lines_.empty() && lines_.back() == line) return;
    if (lines_.size() == kKept) lines_.erase(lines_.begin());
    lines_.push_back(line);
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  static constexpr size_t kKept = 200;
  std::vector<std::string> lines_;
};

// The longest line: what can be handed on as one argument of a command line (the system's
// limit for one, less its end), as "dircmd /C line" hands it.
constexpr size_t kMaxLine = 128 * 1024 - 1;

// Reads one line a key at a time, so that what follows the line stays for the programs it
// runs. On a terminal the line is edited and echoed here: the program that starts us types
// one key for each key wait it is told of, which a terminal's own line mode would hold back
// until Enter. False at end of input.
// Walks the lines typed before: Up and Down show an older or newer one in place of the
// line, and the line being typed comes back after the newest.
class Recall {
 public:
  Recall(const std::vector<std::string>& past, EditedLine& edited)
      : past_(past), edited_(edited), shown_(past.size()) {}
  void older() {
    if (shown_ > 0) walk(shown_ - 1);
  }
  void newer() {
    if (shown_ < past_.size()) walk(shown_ + 1);
  }

 private:
  void walk(size_t to) {
    if (shown_ == past_.size()) typed_ = edited_.text();
    shown_ = to;
    const std::string& next = shown_ == past_.size() ? typed_ : past_[shown_];
    edited_.show(next, next.size());
  }
  const std::vector<std::string>& past_;
  EditedLine& edited_;
  size_t shown_;       // which of them is shown; past_.size() for the line typed
  std::string typed_;  // that line while an older one is shown
};

// A key the terminal sends as a sequence: the cursor keys, Delete, the recall keys and F3.
void EditByExtendedKey(uint8_t scan, EditedLine& edited, Recall& recall,
                       const std::vector<std::string>& past) {
  const size_t at = edited.cursor();
  switch (scan) {
    case host::scan::Left:
      edited.moveTo(edited.before(at));
      break;
    case host::scan::Right:
      edited.moveTo(edited.after(at));
      break;
    case host::scan::Home:
      edited.moveTo(0);
      break;
    case host::scan::End:
      edited.moveTo(edited.text().size());
      break;
    case host::scan::Del:
      edited.eraseAt(at);
      break;
    case host::scan::Up:
      recall.older();
      break;
    case host::scan::Down:
      recall.newer();
      break;
    case host::scan::F3: {  // the last line, from the cursor's column on
      if (past.empty()) break;
      const std::string& last = past.back();
      size_t from =
          base::utf8::CharacterOffset(last, Columns(std::string_view(edited.text()).substr(0, at)));
      if (from >= last.size()) break;
      std::string next = edited.text().substr(0, at) + last.substr(from);
      edited.show(next, next.size());
      break;
    }
    default:
      break;  // a key the line has no use for
  }
}

bool ReadLine(History& history, std::string& line) {
  const bool terminal = isatty(STDIN_FILENO);
  auto echo = [&](std::string_view text) {
    if (!terminal) return;
    Out().write(text);
    Out().flush();
  };
  EditedLine edited(terminal);
  std::string pending;  // the first bytes of a character being typed
  // A character that would make the line too long is refused, with a beep.
  auto type = [&] {
    if (edited.text().size() + pending.size() <= kMaxLine) {
      edited.insert(pending);
    } else {
      echo("\a");
    }
    pending.clear();
  };
  Recall recall(history.lines(), edited);
  Out().flush();
  KeyMode mode(STDIN_FILENO);
  for (;;) {
    std::optional<host::Key> key = ReadKeyStroke(STDIN_FILENO);
    if ((key && key->code == host::ascii::CtrlC) || (!key && Interrupted())) {
      ClearInterrupt();
      echo("^C\r\n");
      line.clear();
      return true;
    }
    if (!key) {
      line = edited.text();
      if (line.size() + pending.size() <= kMaxLine) line += pending;
      return !line.empty();
    }
    if (!pending.empty() &&
        (key->isExtended() || !IsContinuation(static_cast<unsigned char>(key->code)))) {
      type();  // not UTF-8 after all
    }
    if (key->isExtended()) {
      EditByExtendedKey(key->extended, edited, recall, history.lines());
      continue;
    }
    const size_t at = edited.cursor();
    const uint8_t c = key->code;
    if (terminal && c == host::ascii::CtrlD && edited.text().empty())
      return false;  // as the line mode did
    if (c == '\n' || c == '\r') {
      edited.moveTo(edited.text().size());
      echo("\r\n");
      line = edited.text();
      history.add(line);
      return true;
    }
    if (c == host::ascii::Backspace || c == host::ascii::Delete) {
      if (at > 0) edited.eraseAt(edited.before(at));
    } else if (c == host::ascii::Escape) {
      edited.show("", 0);
    } else if (c >= 0x20) {
      pending += static_cast<char>(c);
      if (pending.size() >= base::utf8::SequenceLength(static_cast<unsigned char>(pending[0]))) {
        type();
      }
    }
  }
}

}  // namespace

int Interactive() {
  History history;
  std::string line;
  int status = 0;
  while (!gExitRequested) {
    if (gEchoOn) Out().write(Visible(DosDirectoryName(".")) + ">");
    if (!ReadLine(history, line)) {
      Out().line("");
      break;
    }
    status = RunLine(line);
    ClearInterrupt();
    Out().line("");
  }
  Out().flush();
  return gExitRequested ? 0 : status;
}

}  // namespace dircmd
