#pragma once
#include <termios.h>

#include <string>

// Reading keys and answers from the user's terminal, and typed text, as the commands ask
// for them. Every wait ends on Ctrl+C.
namespace dircmd {

// Reads one key from the terminal: non-canonical, no echo, one byte at a time, so keys the
// command does not need stay for whoever reads next. A key the terminal sends as a sequence
// (an arrow) is read whole and gives 0. The modes are put back without flushing input, also
// when a fatal signal ends us during the wait. Returns -1 when there is no terminal, at end
// of input, or on Ctrl+C.
int ReadKey();
bool HaveTerminal();

// While alive, the terminal `fd` (if it is one) delivers each key as it is typed, without
// echo; the modes are put back without flushing input, also when a fatal signal ends us.
// One at a time.
class KeyMode {
 public:
  explicit KeyMode(int fd);
  ~KeyMode();
  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;

 private:
  int fd_ = -1;
  termios saved_{};
  bool changed_ = false;
};

// One byte from `fd`, after telling the channel that we wait for it; -1 at end of input or
// on Ctrl+C.
int ReadKeyFrom(int fd);

// Waits until `fd` has something to read, its end, or an error for the read to report;
// false on Ctrl+C, also one that came just before the wait (a read that checked the flag
// and then blocked would miss it for ever).
bool WaitForInput(int fd);

// Text typed at the console, as COPY CON takes it: each key is echoed, Backspace takes back
// a character of the line, Enter ends a line (stored with LF), and Ctrl+Z ends the text at
// the end of its line (Ctrl+D on an empty line at once). False when there is no terminal
// or on Ctrl+C.
bool ReadConsoleText(std::string& text);

// Asks `question` and reads keys until one of `answers` (upper case) comes; returns it in
// upper case, or 0 when no key can be read. The answer is echoed.
char AskKey(const std::string& question, const std::string& answers);

}  // namespace dircmd
