/*
 * Handles interrupts and fatal signals, reads keys and typed text from the terminal, and asks the
 * user what to do after a disk error. The signal handlers share static state with the rest: SIGINT
 * only sets a flag that waiting loops look at, while a fatal signal restores the terminal, unlinks
 * registered temporaries and is passed on to registered children before it ends the process. Keys
 * are read under a KeyMode, which changes the terminal for the length of the call. Where
 * DIRMGR_CHANNEL names an open descriptor, key waits and disk errors are also reported there as
 * short records.
 */
#include "interpreter/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "interpreter/keys.h"
#include "interpreter/output.h"

namespace dircmd {
namespace {

volatile sig_atomic_t gInterrupted = 0;

// Fixed storage so that the signal handler can unlink without allocating.
constexpr int kMaxTemporaries = 8;
constexpr size_t kMaxPath = 4096;
char gTemporaries[kMaxTemporaries][kMaxPath];
volatile sig_atomic_t gTemporaryUsed[kMaxTemporaries];

constexpr int kMaxChildren = 32;
volatile sig_atomic_t gChildren[kMaxChildren];
volatile sig_atomic_t gChildCount = 0;

// The terminal's modes while ReadKey has changed them, for a fatal signal to put back.
termios gSavedModes{};
volatile sig_atomic_t gChangedTerminal = -1;

void OnInterrupt(int) {
  gInterrupted = 1;
}

void OnFatal(int sig) {
  // The signal raised again is delivered only once this returns, to the code it interrupted.
  const int saved = errno;
  if (gChangedTerminal >= 0) tcsetattr(gChangedTerminal, TCSANOW, &gSavedModes);
  for (int i = 0; i < kMaxTemporaries; ++i) {
    if (gTemporaryUsed[i]) unlink(gTemporaries[i]);
  }
  for (int i = 0; i < gChildCount; ++i) kill(static_cast<pid_t>(gChildren[i]), sig);
  // The default action is put back first, so that the raised signal ends the process instead of
  // coming here again.
  signal(sig, SIG_DFL);
  raise(sig);
  errno = saved;
}

// The result is kept for the life of the process: -2 means not tried yet, -1 that there is no
// terminal.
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

// The whole value has to be a number from 0 to 1048576 naming a descriptor that is open now; "12x"
// stops strtol at x and gives -1.
int ChannelFd() {
  const char* value = getenv("DIRMGR_CHANNEL");
  if (value == nullptr || *value == '\0') return -1;
  char* end = nullptr;
  long fd = strtol(value, &end, 10);
  if (*end != '\0' || fd < 0 || fd > 1 << 20) return -1;
  if (fcntl(static_cast<int>(fd), F_GETFD) < 0) return -1;
  return static_cast<int>(fd);
}

void WriteChannel(const char* bytes, size_t size) {
  int fd = ChannelFd();
  if (fd < 0) return;
  ssize_t ignored = write(fd, bytes, size);
  (void)ignored;
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked read must return so the flag is seen
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = OnFatal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGQUIT, &sa, nullptr);
}

bool Interrupted() {
  return gInterrupted != 0;
}
void ClearInterrupt() {
  gInterrupted = 0;
}

void RegisterTemporary(const std::string& path) {
  if (path.size() >= kMaxPath) return;
  for (int i = 0; i < kMaxTemporaries; ++i) {
    if (!gTemporaryUsed[i]) {
      memcpy(gTemporaries[i], path.c_str(), path.size() + 1);
      // Marked last, because OnFatal unlinks whatever a marked slot holds.
      gTemporaryUsed[i] = 1;
      return;
    }
  }
}

void UnregisterTemporary(const std::string& path) {
  for (int i = 0; i < kMaxTemporaries; ++i) {
    if (gTemporaryUsed[i] && path == gTemporaries[i]) gTemporaryUsed[i] = 0;
  }
}

void RegisterChild(int pid) {
  if (gChildCount < kMaxChildren) {
    gChildren[gChildCount] = pid;
    gChildCount = gChildCount + 1;
  }
}

void ForgetChildren() {
  gChildCount = 0;
}

bool HaveChannel() {
  return ChannelFd() >= 0;
}

bool HaveTerminal() {
  return OpenTerminal() >= 0;
}

// Sends K only when the wait would really block; a key already typed is read without telling the
// other side.
void SignalKeyWait(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) return;
  WriteChannel("K", 1);
}

// ISIG stays on, so Ctrl+C still raises SIGINT. There is one gSavedModes, so two KeyMode objects
// must not overlap: the second would save the changed modes as the ones to restore.
KeyMode::KeyMode(int fd) {
  if (tcgetattr(fd, &gSavedModes) != 0) return;
  termios raw = gSavedModes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Set before the modes change, so that a fatal signal in between still restores them.
  gChangedTerminal = fd;
  changed_ = tcsetattr(fd, TCSANOW, &raw) == 0;
  if (!changed_) gChangedTerminal = -1;
}

KeyMode::~KeyMode() {
  if (!changed_) return;
  tcsetattr(gChangedTerminal, TCSANOW, &gSavedModes);
  gChangedTerminal = -1;
}

bool WaitForInput(int fd) {
  sigset_t interrupt, waiting;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_BLOCK, &interrupt, &waiting);
  bool ready = false;
  while (!Interrupted()) {
    pollfd p{fd, POLLIN, 0};
    // ppoll puts the old mask back only while it waits, so a SIGINT cannot slip in after the flag
    // was checked. An error other than EINTR counts as ready and is left for the caller's read to
    // meet.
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

// Collects lines until Ctrl+Z and Enter, Ctrl+D on an empty line, or the end of input. False means
// no terminal or an interrupt, and text may then hold the lines read so far.
bool ReadConsoleText(std::string& text) {
  constexpr int kCtrlD = 4, kBackspace = 8, kTab = 9, kCtrlZ = 26, kDelete = 0x7F;
  Out().flush();
  text.clear();
  const int fd = OpenTerminal();
  if (fd < 0 || Interrupted()) return false;
  KeyMode mode(fd);
  // Ctrl+Z is the end of the text here, not the terminal's suspend key.
  termios modes{};
  if (tcgetattr(fd, &modes) == 0) {
    // KeyMode has saved the modes before this, so its destructor restores the suspend key too.
    modes.c_cc[VSUSP] = _POSIX_VDISABLE;
    tcsetattr(fd, TCSANOW, &modes);
  }
  auto echo = [fd](std::string_view shown) { WriteAll(fd, shown); };
  std::string line;
  bool ended = false;
  for (;;) {
    int key = ReadKeyFrom(fd);
    if (key < 0 && Interrupted()) return false;
    if (key < 0 || (key == kCtrlD && line.empty() && !ended)) {
      text += line;
      return true;
    }
    if (key == '\r' || key == '\n') {
      echo("\r\n");
      text += line;
      // Returning before the line feed is added means that "ab", Ctrl+Z, Enter gives "ab" alone.
      if (ended) return true;
      text += '\n';
      line.clear();
    } else if (ended) {
      continue;  // what follows Ctrl+Z on its line is not part of the text
    } else if (key == kCtrlZ) {
      echo("^Z");
      ended = true;
    } else if (key == kBackspace || key == kDelete) {
      if (line.empty()) continue;
      // Takes back a whole UTF-8 character: for C3 A9, A9 goes here as a continuation byte and C3
      // in the pop below.
      while (line.size() > 1 && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80) {
        line.pop_back();
      }
      line.pop_back();
      echo("\b \b");
    } else if (key >= 0x20 || key == kTab) {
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
    // Read byte by byte, so that nothing after the answered line is taken from whoever reads
    // standard input next.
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

// The letters in answers must be upper case, since a typed letter is raised before the search.
// Other keys are ignored without a new question; 0 means that no answer can be had.
char AskKey(const std::string& question, const std::string& answers) {
  Say(question);
  const bool fromInput = !isatty(STDIN_FILENO);
  for (;;) {
    int key = fromInput ? AnswerFromInput() : ReadKey();
    if (key < 0) {
      Say(LineEnd(STDERR_FILENO));
      return 0;
    }
    char upper = static_cast<char>(key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key);
    if (key != 0 && answers.find(upper) != std::string::npos) {
      Say(std::string(1, upper) + LineEnd(STDERR_FILENO));
      return upper;
    }
  }
}

int CriticalCodeFor(int err, bool writing) {
  if (err == EROFS) return kWriteProtected;
  if (err == EIO) return writing ? kWriteFault : kReadFault;
  return -1;
}

CriticalAction CriticalError(int code, char drive, bool writing) {
  const char* what = code == kWriteProtected  ? "Write protect error"
                     : code == kDriveNotReady ? "Not ready"
                     : code == kWriteFault    ? "Write fault error"
                     : code == kReadFault     ? "Read fault error"
                                              : "General failure";
  std::string text = std::string(what) + (writing ? " writing drive " : " reading drive ");
  text += drive;
  Message(text);
  if (HaveChannel()) {
    const char record[2] = {'C', static_cast<char>(code)};
    WriteChannel(record, 2);
    return CriticalAction::Fail;
  }
  switch (AskKey("Abort, Retry, Fail?", "ARF")) {
    case 'A':
      throw AbortLine{};
    case 'R':
      return CriticalAction::Retry;
    // F and no answer at all (0) both end here, so a missing keyboard cannot cause endless
    // retries.
    default:
      return CriticalAction::Fail;
  }
}

}  // namespace dircmd
