#pragma once
#include <string>
#include <string_view>

namespace dircmd {

// Standard output through one large buffer: listings of many thousand lines leave in a few
// big writes. The buffer is also flushed when it has waited long enough, so a slow walk (TREE
// over a whole disk) still shows its first lines at once.
class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}
  void write(std::string_view text);
  void line(std::string_view text) {
    write(text);
    write(lineEnd());
  }
  void lines(std::string_view text);  // each line of `text` (split at \n) gets a line end
  // CR LF on a terminal, LF into a pipe or a file; looked at again after each flush, since
  // a redirection puts another file behind the descriptor.
  const char* lineEnd();
  void flush();
  void flushIfStale();  // flush when the oldest buffered byte waited more than a moment
  // A write failed (or Ctrl+C ended a blocked one); further output is dropped until the
  // failure is taken. `error` is its errno.
  bool broken() const { return error_ != 0; }
  int error() const { return error_; }
  int takeError() {
    int e = error_;
    error_ = 0;
    return e;
  }

 private:
  int fd_;
  std::string buffer_;
  long long firstBufferedNs_ = 0;
  int error_ = 0;
  const char* lineEnd_ = nullptr;
};

Output& Out();

// While a command writes its lines to the terminal, the kernel's output processing is off
// and its one step, a CR before each LF, is done by WriteAll: with it on, the kernel leaves
// its fast path at every line feed, and a large text goes out a line at a time. The old modes
// come back when this ends, at exit and on a fatal signal. Nothing changes where the
// terminal's output flags ask for more, where we are not in the foreground, or where a
// program of another stage writes to the same terminal.
class TerminalLines {
 public:
  TerminalLines();
  ~TerminalLines();
  TerminalLines(const TerminalLines&) = delete;
  TerminalLines& operator=(const TerminalLines&) = delete;

 private:
  bool changed_ = false;
};
// A pipeline stage next to a program of its own: the terminal keeps its output modes.
void KeepTerminalOutputModes();

// CR LF when `fd` is a terminal (the program's screen is one too), else LF.
const char* LineEnd(int fd);

// A message of the interpreter: to standard error, after flushing standard output so that
// the two stay in order on a terminal. Control bytes in it are shown as Visible shows them.
void Message(std::string_view text);
// The same without the line end, for questions.
void Say(std::string_view text);

// Writes all of `data` to `fd`; returns 0 or the errno of the failure. Ctrl+C ends a write
// that blocks.
int WriteAll(int fd, std::string_view data);

// The message for a failed write, by its errno as ErrorText gives it ("Insufficient disk
// space", "Access denied", ...), nothing for Ctrl+C or a reader that has gone.
void ReportWriteFailure(int err);

// A name as it can be printed: control bytes (C0, DEL, and C1 written in UTF-8) become `?`,
// so that a name cannot move the cursor, clear the screen or change colours.
std::string Visible(std::string text);

// The monotonic clock in nanoseconds.
long long MonotonicNs();

// 1234567 -> "1,234,567"
std::string GroupDigits(unsigned long long value);

}  // namespace dircmd
