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
  bool broken() const { return broken_; }  // a write failed; further output is dropped

 private:
  int fd_;
  std::string buffer_;
  long long firstBufferedNs_ = 0;
  bool broken_ = false;
  const char* lineEnd_ = nullptr;
};

Output& Out();

// CR LF when `fd` is a terminal (the program's screen is one too), else LF.
const char* LineEnd(int fd);

// A message of the interpreter: to standard error, after flushing standard output so that
// the two stay in order on a terminal.
void Message(std::string_view text);
// The same without the line end, for questions.
void Say(std::string_view text);

// 1234567 -> "1,234,567"
std::string GroupDigits(unsigned long long value);

}  // namespace dircmd
