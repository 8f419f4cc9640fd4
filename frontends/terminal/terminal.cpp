#include "frontends/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "frontends/terminal/answers.h"
#include "frontends/terminal/console_font.h"
#include "frontends/terminal/keys.h"
#include "frontends/terminal/pacing.h"
#include "frontends/terminal/render.h"
#include "frontends/terminal/terminfo.h"
#include "host/base/escape_delay.h"
#include "host/base/write_all.h"
#include "host/cp437.h"

namespace term {
namespace {

using frontend::Clock;
using std::chrono::milliseconds;

// A lone Escape: no further byte of a sequence came within this time (ESCDELAY changes it).
constexpr milliseconds kEscapeWait{50};
// How long the terminal may take to answer the queries at start.
constexpr milliseconds kQueryWait{1000};
// After SIGTERM or SIGHUP, how long the program may take to stop before we leave anyway.
constexpr milliseconds kStopWait{3000};

// Modes we change, given back on every way out. The cursor goes below the screen.
constexpr std::string_view kRestoreModes = "\x1b[0m\x1b[?7h\x1b[?2004l\x1b[?80l\x1b[0 q\x1b[?25h";
// Sixel display mode: pictures start at the top left and never scroll the screen, however
// close to the last line they reach.
constexpr std::string_view kSixelMode = "\x1b[?80h";
// The same from a crash, which may come in the middle of a frame.
constexpr std::string_view kCrashRestore =
    "\x1b[?2026l\x1b[r\x1b[0m\x1b[?7h\x1b[?2004l\x1b[?80l\x1b[0 q\x1b[?25h\x1b[999;1H\r\n";

// What the signal handlers need: they may only write, set the modes back and re-raise.
struct SignalState {
  int pipe[2] = {-1, -1};
  int inFd = 0;
  int outFd = 1;
  termios saved{};
  std::atomic<bool> active{false};
};
SignalState gSignals;

void OnSignal(int sig) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = write(gSignals.pipe[1], &byte, 1);
  errno = saved;
}

void OnCrash(int sig) {
  if (gSignals.active.exchange(false)) {
    [[maybe_unused]] ssize_t n = write(gSignals.outFd, kCrashRestore.data(), kCrashRestore.size());
    tcsetattr(gSignals.inFd, TCSANOW, &gSignals.saved);
  }
  // SA_RESETHAND has put the default action back.
  raise(sig);
}

constexpr int kHandled[] = {SIGWINCH, SIGTSTP, SIGCONT, SIGTERM, SIGHUP, SIGINT};
constexpr int kCrashes[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void Reset(int sig) {
  Install(sig, SIG_DFL, 0);
}

WindowSize TerminalSize() {
  winsize ws{};
  if (ioctl(gSignals.outFd, TIOCGWINSZ, &ws) != 0) return {};
  return WindowSizeOf(ws.ws_row, ws.ws_col, ws.ws_xpixel, ws.ws_ypixel);
}

// The terminal went away when this fails; nothing more can be shown.
void WriteAll(int fd, std::string_view data) {
  base::WriteAll(fd, data, {.waitForRoom = true});
}

// The kitty graphics query (wrapped for tmux, whose every escape is doubled), whether mode
// 2026 (synchronized output) is known, the size of a cell in pixels, then the device
// attributes, which every terminal answers last.
std::string GraphicsQueries(const TermCaps& caps) {
  constexpr std::string_view kKitty = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  std::string out;
  if (caps.passthrough) {
    out = "\x1bPtmux;";
    for (char c : kKitty) {
      if (c == '\x1b') out += '\x1b';
      out += c;
    }
    out += "\x1b\\";
  } else if (caps.askKitty) {
    out = kKitty;
  }
  return out + "\x1b[?2026$p\x1b[16t\x1b[c";
}

class TerminalFrontEnd {
 public:
  TerminalFrontEnd(host::Video& video, host::Keyboard& keyboard, const TermCaps& caps)
      : video_(video), keyboard_(keyboard), renderer_(caps) {}
  int run(const std::function<frontend::ProgramOutcome()>& program);

 private:
  bool start();
  void enterScreen();
  void restore();
  void query();
  // The terminal's size taken into the renderer; gives what was read.
  WindowSize readSize();
  void dispatch(const std::vector<InputEvent>& events);
  void releaseHeldKeys();
  void readInput();
  void handleSignals();
  void suspend();
  void drawFrame();
  void flush();
  // One turn of the loop that serves the terminal while the program runs: waits for a
  // signal, a change of the screen or input, and handles what came. False: stop serving.
  bool serve(bool& changed);
  // After the loop: the last screen, the terminal given back, and how the run ends.
  int end(frontend::ProgramThread& program);

  host::Video& video_;
  host::Keyboard& keyboard_;
  Renderer renderer_;
  KeyDecoder decoder_;
  const milliseconds escapeWait_ = base::EscapeDelay(kEscapeWait);
  std::string out_;
  frontend::Wakeup wake_;
  bool inputGone_ = false;
  int stopSignal_ = 0;
  bool redrawNow_ = false;
  bool resumed_ = false;
  Clock::time_point lastByte_{};
  FramePacer pacer_;
  frontend::StopDeadline stopDeadline_{kStopWait};
  std::atomic<uint64_t> drawnGeneration_{0};
  // The program waits for a key with a change not drawn yet: it is drawn at once, not in the
  // next frame's slot, since nothing more is coming for a while.
  std::atomic<bool> drawWaiting_{false};
  std::vector<InputEvent> earlyEvents_;
  // Keys typed while the window is too small to show the screen: the user cannot see what
  // they would do, so they wait until the screen has been drawn again.
  std::vector<host::Key> heldKeys_;
};

bool TerminalFrontEnd::start() {
  if (tcgetattr(gSignals.inFd, &gSignals.saved) != 0) return false;
  if (pipe2(gSignals.pipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  for (int sig : kHandled) Install(sig, OnSignal, SA_RESTART);
  for (int sig : kCrashes) Install(sig, OnCrash, SA_RESETHAND);
  gSignals.active = true;
  enterScreen();
  return true;
}

void TerminalFrontEnd::enterScreen() {
  termios raw = gSignals.saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(gSignals.inFd, TCSAFLUSH, &raw);
  const WindowSize size = readSize();
  // What the shell showed goes up into the scrollback rather than being wiped; then the
  // cursor is hidden, autowrap is off (a cell in the last column must not scroll) and
  // pasted text is marked.
  std::string enter = "\x1b[999;1H";
  const int rows = size.rows > 0 ? size.rows : host::kTextRows;
  enter.append(static_cast<std::size_t>(rows), '\n');
  enter += "\x1b[?25l\x1b[?7l\x1b[?2004h";
  if (renderer_.caps().pixels == TermCaps::Pixels::Sixel) enter += kSixelMode;
  WriteAll(gSignals.outFd, enter);
  renderer_.invalidate();
  redrawNow_ = true;
}

void TerminalFrontEnd::restore() {
  WriteAll(gSignals.outFd, kRestoreModes);
  tcsetattr(gSignals.inFd, TCSAFLUSH, &gSignals.saved);
}

WindowSize TerminalFrontEnd::readSize() {
  const WindowSize size = TerminalSize();
  if (size.rows == 0) {
    renderer_.resize(host::kTextRows, host::kTextCols);
    return size;
  }
  TermCaps caps = renderer_.caps();
  if (size.cellWidthPx > 0) {
    caps.cellWidthPx = size.cellWidthPx;
    caps.cellHeightPx = size.cellHeightPx;
  }
  renderer_.setCaps(caps);
  renderer_.resize(size.rows, size.cols);
  return size;
}

void TerminalFrontEnd::query() {
  // A terminal of a kind that cannot answer would show the queries, or wait for the end of
  // a sequence that never comes.
  if (!renderer_.caps().askGraphics) return;
  WriteAll(gSignals.outFd, GraphicsQueries(renderer_.caps()));
  StartupAnswers answers(renderer_.caps());
  const auto deadline = Clock::now() + kQueryWait;
  char buf[512];
  while (!answers.complete()) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    pollfd p{gSignals.inFd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t n = read(gSignals.inFd, buf, sizeof buf);
    if (n <= 0) break;
    std::vector<InputEvent> events;
    decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), events);
    for (const InputEvent& e : events) {
      if (!answers.take(e)) earlyEvents_.push_back(e);  // typed before the answer came
    }
  }
  const TermCaps caps = answers.caps();
  if (caps.pixels == TermCaps::Pixels::Sixel) WriteAll(gSignals.outFd, kSixelMode);
  renderer_.setCaps(caps);
}

void TerminalFrontEnd::dispatch(const std::vector<InputEvent>& events) {
  for (const InputEvent& e : events) {
    switch (e.kind) {
      case InputEvent::Kind::Key:
        if (renderer_.tooSmall() || !heldKeys_.empty()) {
          heldKeys_.push_back(e.key);
        } else {
          keyboard_.type(e.key);
        }
        break;
      case InputEvent::Kind::Break:
        keyboard_.requestBreak();
        break;
      case InputEvent::Kind::Suspend:
        suspend();
        break;
      case InputEvent::Kind::Refused:
        WriteAll(gSignals.outFd, "\a");  // the PC's beep at a key it cannot take
        break;
      default:
        break;  // a late answer to a query
    }
  }
}

void TerminalFrontEnd::releaseHeldKeys() {
  for (const host::Key& key : heldKeys_) keyboard_.type(key);
  heldKeys_.clear();
}

void TerminalFrontEnd::readInput() {
  char buf[4096];
  const ssize_t n = read(gSignals.inFd, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    // The terminal is gone: no key will come again, so the program stops at its next wait.
    inputGone_ = true;
    keyboard_.close();
    if (stopSignal_ == 0) stopDeadline_.start(Clock::now());
    return;
  }
  lastByte_ = Clock::now();
  std::vector<InputEvent> events;
  decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), events);
  dispatch(events);
}

void TerminalFrontEnd::handleSignals() {
  unsigned char sigs[64];
  const ssize_t n = read(gSignals.pipe[0], sigs, sizeof sigs);
  for (ssize_t i = 0; i < n; ++i) {
    switch (sigs[i]) {
      case SIGWINCH:
        readSize();
        redrawNow_ = true;
        break;
      case SIGINT:
        keyboard_.requestBreak();
        break;
      case SIGTSTP:
        suspend();
        break;
      case SIGCONT:
        // Stopped by someone else, the terminal may have been used meanwhile. After our own
        // suspend the screen has been taken already.
        if (!resumed_) enterScreen();
        resumed_ = false;
        break;
      case SIGTERM:
      case SIGHUP:
        if (stopSignal_ == 0) {
          stopSignal_ = sigs[i];
          stopDeadline_.start(Clock::now());
          keyboard_.close();
        }
        break;
      default:
        break;
    }
  }
}

void TerminalFrontEnd::suspend() {
  // Leave the screen as it is with the cursor below it, give the terminal back, stop.
  out_.clear();
  const host::Frame frame = video_.frame(true);
  renderer_.render(frame, out_);
  renderer_.finish(frame, out_);
  flush();
  restore();
  Reset(SIGTSTP);
  raise(SIGTSTP);
  // Continued: take the terminal again and draw everything.
  Install(SIGTSTP, OnSignal, SA_RESTART);
  enterScreen();
  resumed_ = true;
}

void TerminalFrontEnd::drawFrame() {
  const host::Frame frame = video_.frame(true);
  if (frame.generation == drawnGeneration_ && !redrawNow_) return;
  drawnGeneration_ = frame.generation;
  redrawNow_ = false;
  renderer_.render(frame, out_);
  flush();
  pacer_.drawn(Clock::now());
}

void TerminalFrontEnd::flush() {
  WriteAll(gSignals.outFd, out_);
  out_.clear();
}

int TerminalFrontEnd::run(const std::function<frontend::ProgramOutcome()>& program) {
  if (!start()) {
    std::fprintf(stderr, "dirmgr: cannot set up the terminal: %s\n", std::strerror(errno));
    return 1;
  }
  query();
  dispatch(earlyEvents_);

  // The video model calls it once between two frames it hands out, however much changes.
  video_.setChangeHook([this] { wake_.poke(); });
  keyboard_.setStarvedHandler([this] {
    if (video_.generation() != drawnGeneration_ && !drawWaiting_.exchange(true)) wake_.poke();
    return true;
  });
  frontend::ProgramThread thread(program, [this] { wake_.poke(); });

  bool changed = true;
  while (!thread.done()) {
    if (!serve(changed)) break;
  }
  return end(thread);
}

bool TerminalFrontEnd::serve(bool& changed) {
  frontend::WaitTimeout timeout(Clock::now());
  if (decoder_.pending()) timeout.until(lastByte_ + escapeWait_);
  if (changed || redrawNow_) timeout.until(pacer_.next());
  if (stopDeadline_.started()) timeout.until(*stopDeadline_.at());

  pollfd fds[3] = {
      {gSignals.pipe[0], POLLIN, 0}, {wake_.fd(), POLLIN, 0}, {gSignals.inFd, POLLIN, 0}};
  const int nfds = inputGone_ ? 2 : 3;
  const int ready = poll(fds, static_cast<nfds_t>(nfds), timeout.milliseconds());
  if (ready < 0 && errno != EINTR) return false;
  if (fds[0].revents & POLLIN) handleSignals();
  if (fds[1].revents & POLLIN) {
    wake_.drain();
    changed = true;
  }
  if (nfds == 3 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) readInput();
  if (decoder_.pending() && Clock::now() - lastByte_ >= escapeWait_) {
    std::vector<InputEvent> events;
    decoder_.flush(events);
    dispatch(events);
  }
  if ((changed || redrawNow_) &&
      pacer_.due(Clock::now(), [this] { return drawWaiting_.exchange(false); })) {
    drawFrame();
    changed = false;
  }
  if (!heldKeys_.empty() && !renderer_.tooSmall() && !redrawNow_) releaseHeldKeys();
  return !stopDeadline_.passed(Clock::now());
}

int TerminalFrontEnd::end(frontend::ProgramThread& program) {
  const bool finished = program.done();
  const frontend::ProgramOutcome outcome = finished ? program.join() : frontend::ProgramOutcome{};
  // The last screen, then the cursor below it and the terminal as it was.
  const host::Frame last = video_.frame(true);
  renderer_.render(last, out_);
  renderer_.finish(last, out_);
  flush();
  restore();
  gSignals.active = false;
  video_.setChangeHook(nullptr);
  keyboard_.setStarvedHandler(nullptr);
  for (int sig : kCrashes) Reset(sig);
  for (int sig : kHandled) Reset(sig);
  if (finished && !outcome.errorReport.empty()) {
    // Below the last screen, just above the shell's prompt: on the screen itself the report
    // scrolls away with the rows above the cursor, or goes with the return to text mode.
    std::fprintf(stderr, "%s\n", host::Cp437ToUtf8(outcome.errorReport).c_str());
  }
  if (stopSignal_ != 0) {
    // Leave as the signal would have ended us, so the parent sees why.
    if (!finished) program.leave();
    raise(stopSignal_);
    _exit(128 + stopSignal_);
  }
  if (!finished) {
    // The terminal went away and the program did not stop in time.
    program.leave();
    _exit(1);
  }
  close(gSignals.pipe[0]);
  close(gSignals.pipe[1]);
  return outcome.exitCode;
}

}  // namespace

int RunInTerminal(host::Video& video, host::Keyboard& keyboard,
                  const std::function<frontend::ProgramOutcome()>& program) {
  const char* term = std::getenv("TERM");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr,
                 "dirmgr: standard input and output must be a terminal; dirmgr is a "
                 "full-screen program (dirmgr-script runs it without one)\n");
    return 1;
  }
  if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") {
    std::fprintf(stderr,
                 "dirmgr: this terminal (TERM=%s) cannot show a full screen; run dirmgr in a "
                 "terminal that can\n",
                 term ? term : "");
    return 1;
  }
  gSignals.inFd = STDIN_FILENO;
  gSignals.outFd = STDOUT_FILENO;
  // The environment's word on colours comes first; the terminal's description and then its
  // answers add to it.
  TermCaps environment =
      CapsFromEnvironment(term, std::getenv("COLORTERM"), std::getenv("NO_COLOR"));
  // xterm names itself to its children; mlterm, which clears under empty sixel bands, too.
  environment.sixelKeepsUnderEmptyBands =
      std::getenv("XTERM_VERSION") != nullptr && std::getenv("MLTERM") == nullptr;
  const std::optional<std::vector<char32_t>> font = ConsoleFontCharacters(STDOUT_FILENO);
  TerminalFrontEnd frontEnd(video, keyboard,
                            WithDescription(environment, terminfo::Read(term), term,
                                            std::getenv("TMUX"), font && HasQuadrantBlocks(*font)));
  return frontEnd.run(program);
}

}  // namespace term
