#include "interpreter/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "host/base/ascii.h"
#include "host/base/utf8_bytes.h"
#include "host/key.h"
#include "interpreter/channel.h"
#include "interpreter/keys.h"
#include "interpreter/output.h"
#include "interpreter/signals.h"

namespace dircmd {
namespace {

int OpenTerminal() {
  static int fd = -2;
  if (fd != -2) return fd;
  fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) return fd;
  // No controlling terminal: use a standard descriptor that is a readable terminal.
  for (int candidate : {STDIN_FILENO, STDERR_FILENO, STDOUT_FILENO}) {
    int mode = fcntl(candidate, F_GETFL);
    if (isatty(candidate) && mode >= 0 && (mode & O_ACCMODE) != O_WRONLY) {
      fd = candidate;
      return fd;
    }
  }
  fd = -1;
  return fd;
}

}  // namespace

bool HaveTerminal() {
  return OpenTerminal() >= 0;
}

KeyMode::KeyMode(int fd) : fd_(fd) {
  if (tcgetattr(fd, &saved_) != 0) return;
  termios raw = saved_;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  RegisterTerminalModes(fd, saved_);
  changed_ = tcsetattr(fd, TCSANOW, &raw) == 0;
  if (!changed_) UnregisterTerminalModes();
}

KeyMode::~KeyMode() {
  if (!changed_) return;
  tcsetattr(fd_, TCSANOW, &saved_);
  UnregisterTerminalModes();
}

bool WaitForInput(int fd) {
  sigset_t interrupt, waiting;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_BLOCK, &interrupt, &waiting);
  bool ready = false;
  while (!Interrupted()) {
    pollfd p{fd, POLLIN, 0};
    if (ppoll(&p, 1, nullptr, &waiting) >= 0 || errno != EINTR) {
      ready = true;
      break;
    }
  }
  sigprocmask(SIG_SETMASK, &waiting, nullptr);
  return ready;
}

int ReadKeyFrom(int fd) {
  SignalKeyWait(fd);
  // SIGINT is held from the look at the flag until the wait, so that a Ctrl+C typed the
  // moment we asked for a key still ends the wait instead of coming before it unseen.
  if (!WaitForInput(fd)) return -1;
  unsigned char key = 0;
  ssize_t n;
  do {
    n = read(fd, &key, 1);
  } while (n < 0 && errno == EINTR && !Interrupted());
  return n == 1 ? key : -1;
}

int ReadKey() {
  Out().flush();
  int fd = OpenTerminal();
  if (fd < 0 || Interrupted()) return -1;
  KeyMode mode(fd);
  std::optional<host::Key> key = ReadKeyStroke(fd);
  return key ? key->code : -1;
}

bool ReadConsoleText(std::string& text) {
  Out().flush();
  text.clear();
  const int fd = OpenTerminal();
  if (fd < 0 || Interrupted()) return false;
  KeyMode mode(fd);
  // Ctrl+Z is the end of the text here, not the terminal's suspend key.
  termios modes{};
  if (tcgetattr(fd, &modes) == 0) {
    modes.c_cc[VSUSP] = _POSIX_VDISABLE;
    tcsetattr(fd, TCSANOW, &modes);
  }
  auto echo = [fd](std::string_view shown) { WriteAll(fd, shown); };
  std::string line;
  bool ended = false;
  for (;;) {
    int key = ReadKeyFrom(fd);
    if (key < 0 && Interrupted()) return false;
    if (key < 0 || (key == host::ascii::CtrlD && line.empty() && !ended)) {
      text += line;
      return true;
    }
    if (key == '\r' || key == '\n') {
      echo("\r\n");
      text += line;
      if (ended) return true;
      text += '\n';
      line.clear();
    } else if (ended) {
      continue;  // what follows Ctrl+Z on its line is not part of the text
    } else if (key == host::ascii::CtrlZ) {
      echo("^Z");
      ended = true;
    } else if (key == host::ascii::Backspace || key == host::ascii::Delete) {
      if (line.empty()) continue;
      while (line.size() > 1 && base::utf8::IsContinuation(line.back())) {
        line.pop_back();
      }
      line.pop_back();
      echo("\b \b");
    } else if (key >= 0x20 || key == host::ascii::Tab) {
      line += static_cast<char>(key);
      echo(std::string_view(line).substr(line.size() - 1));
    }
  }
}

namespace {

// The first character of the next line of standard input that is not empty; -1 at its end.
int AnswerFromInput() {
  int first = -1;
  for (;;) {
    char c = 0;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR && !Interrupted()) continue;
    if (n != 1) return first;
    if (c == '\n' || c == '\r') {
      if (first >= 0) return first;
    } else if (first < 0 && c != ' ' && c != '\t') {
      first = static_cast<unsigned char>(c);
    }
  }
}

}  // namespace

char AskKey(const std::string& question, const std::string& answers) {
  Say(question);
  const bool fromInput = !isatty(STDIN_FILENO);
  for (;;) {
    int key = fromInput ? AnswerFromInput() : ReadKey();
    if (key < 0) {
      Say(LineEnd(STDERR_FILENO));
      return 0;
    }
    char upper = base::AsciiUpper(static_cast<char>(key));
    if (key != 0 && answers.find(upper) != std::string::npos) {
      Say(std::string(1, upper) + LineEnd(STDERR_FILENO));
      return upper;
    }
  }
}

}  // namespace dircmd
