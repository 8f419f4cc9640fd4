#include "host/launch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>

#include "host/base/channel.h"
#include "host/base/host_path.h"
#include "host/base/unique_fd.h"
#include "host/base/write_all.h"
#include "host/cp437.h"
#include "host/utf8.h"

extern char** environ;

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 25;
constexpr int kCols = 80;
using base::kChannelFd;
constexpr std::size_t kChannelVariableLength = sizeof base::kChannelVariable - 1;
// While keys wait for a child that may take them but says nothing, look again this often.
constexpr int kFeedRecheckMs = 20;
// After the child has ended, output still comes until every holder of the terminal has
// closed it; a process that outlived the child and keeps it open is not waited for longer.
constexpr int kDrainGuardMs = 100;
// A child told to hang up, or interrupted, gets this long before it is killed (by a
// further break, for an interrupted one).
constexpr int kHangupGraceMs = 500;
// A child that has not asked for a key for this long, with none waiting, is reported to
// the keyboard as idle, once until it asks again or is interrupted.
constexpr int kIdleMs = 250;
constexpr std::size_t kReadChunk = 64 * 1024;

// The one form of each key the bridge types, as bytes: decoding looks for these alone.
struct KeySequence {
  uint8_t scan;
  std::string bytes;
};

const std::vector<KeySequence>& TypedSequences() {
  static const std::vector<KeySequence> sequences = [] {
    std::vector<KeySequence> out;
    for (const vt::Sequence& s : vt::kSequences) {
      if (s.typed) out.push_back({s.key.extended, vt::BytesOf(s)});
    }
    return out;
  }();
  return sequences;
}

using Fd = base::UniqueFd;

DosError LaunchError(int err, const std::string& program) {
  switch (err) {
    case ENOENT: {
      // Tell a missing directory from a missing file, and a file whose loader or script
      // interpreter is missing (the program is there, but cannot be run) from both.
      if (!base::IsDirectory(base::DirectoryOf(program))) return {3, false};
      struct stat st {};
      if (!program.empty() && ::stat(program.c_str(), &st) == 0) return {11, false};
      return {2, false};
    }
    case EAGAIN:  // no process slot left
      return {8, false};
    case ELIBBAD:
      return {11, false};
    default:
      return DosErrorFromErrno(err);
  }
}

int MillisecondsUntil(Clock::time_point when) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
  return static_cast<int>(std::max<long long>(ms, 0));
}

// Terminal input for the child: a key (written only into an empty queue), an interrupt or
// an answer. When the queue is full the child is not reading; the rest is dropped rather
// than waited for, since waiting would stop us reading its output and both would hang.
void WriteInput(int fd, std::string_view bytes) {
  base::WriteAll(fd, bytes);
}

// One run of a child on a pseudo-terminal.
class ChildRun {
 public:
  ChildRun(Keyboard& keyboard, TerminalOutput& output) : keyboard_(keyboard), output_(output) {}
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  ~ChildRun() {
    keyboard_.setChangeListener(nullptr);
    if (pid_ > 0) {
      // Left early (an exception from a handler): leave no process behind.
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      reap();
    }
  }

  LaunchOutcome run(const LaunchRequest& request) {
    LaunchOutcome outcome;
    if (int err = start(request); err != 0) {
      outcome.launchError = LaunchError(err, request.program);
      return outcome;
    }
    const bool breakWasPending = keyboard_.breakRequested();
    keyboard_.setChangeListener([fd = wake_.get()] {
      const uint64_t one = 1;
      ssize_t ignored = ::write(fd, &one, sizeof one);
      (void)ignored;
    });

    lastAsked_ = Clock::now();
    for (;;) {
      // A break that was already pending belongs to the program, not to this child.
      if (!breakWasPending && keyboard_.takeBreak()) passBreak();
      if (!keyboard_.closed()) feedKeys();
      if (keyboard_.closed()) return halt();
      int timeout = -1;
      if (killAt_) {
        if (Clock::now() >= *killAt_) {
          ::kill(-pid_, SIGKILL);
          ::kill(pid_, SIGKILL);
          killAt_.reset();
        } else {
          timeout = MillisecondsUntil(*killAt_);
        }
      }
      if (!idleReported_ && waiting_ == 0 && !keyboard_.hasKey()) {
        const auto idleAt = lastAsked_ + std::chrono::milliseconds(kIdleMs);
        if (Clock::now() >= idleAt) {
          idleReported_ = true;
          keyboard_.idle();
          continue;
        }
        const int untilIdle = MillisecondsUntil(idleAt);
        timeout = timeout < 0 ? untilIdle : std::min(timeout, untilIdle);
      }

      pollfd fds[4] = {{pidfd_.get(), POLLIN, 0},
                       {wake_.get(), POLLIN, 0},
                       {masterOpen_ ? master_.get() : -1, POLLIN, 0},
                       {channel_.valid() ? channel_.get() : -1, POLLIN, 0}};
      const bool mayFeed = keyboard_.hasKey() && (waiting_ > 0 || !protocolSeen_);
      if (mayFeed) timeout = timeout < 0 ? kFeedRecheckMs : std::min(timeout, kFeedRecheckMs);
      const int ready = ::poll(fds, 4, timeout);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return halt();  // poll itself failed: nothing sensible is left to do
      }
      if (fds[1].revents != 0) {
        uint64_t count = 0;
        ssize_t ignored = ::read(wake_.get(), &count, sizeof count);
        (void)ignored;
      }
      if (fds[3].revents != 0) readChannel();
      if (fds[2].revents != 0 && !readOutput()) masterOpen_ = false;
      if (fds[0].revents != 0) return finish();
    }
  }

 private:
  // Returns 0, or the errno that kept the program from running.
  int start(const LaunchRequest& request) {
    master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master_.valid()) return errno;
    if (::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0) return errno;
    char name[128];
    if (::ptsname_r(master_.get(), name, sizeof name) != 0) return errno;
    const winsize size{kRows, kCols, 0, 0};
    if (::ioctl(master_.get(), TIOCSWINSZ, &size) != 0) return errno;
    slave_.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave_.valid()) return errno;
    wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_.valid()) return errno;

    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) return errno;
    channel_.reset(channel[0]);
    // Above the descriptors the child's are made of, so that setting those up spares it.
    Fd channelWrite(::fcntl(channel[1], F_DUPFD_CLOEXEC, 10));
    ::close(channel[1]);
    if (!channelWrite.valid()) return errno;

    std::vector<std::string> env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      if (std::strncmp(*entry, base::kChannelVariable, kChannelVariableLength) != 0 ||
          (*entry)[kChannelVariableLength] != '=') {
        env.emplace_back(*entry);
      }
    }
    env.push_back(std::string(base::kChannelVariable) + "=" + std::to_string(kChannelFd));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args;
    args.push_back(request.program);
    args.insert(args.end(), request.args.begin(), request.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // posix_spawn, not fork: this process has threads and much memory, and a fork copies its
    // page tables for an exec. The child starts a session of its own with the signals at
    // their defaults and none blocked (the front-end may block or ignore some); opening the
    // terminal there, as the session's leader, makes it the controlling terminal. Only 0, 1,
    // 2 and the channel go to the program. A failure before or at exec comes back from
    // posix_spawn itself.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, name, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawn_file_actions_adddup2(&actions, channelWrite.get(), kChannelFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kChannelFd + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return spawned;
    pid_ = pid;
    channelWrite.reset();

    pidfd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    if (!pidfd_.valid()) {
      const int err = errno;
      ::kill(-pid_, SIGKILL);
      reap();
      return err;
    }
    ::fcntl(master_.get(), F_SETFL, ::fcntl(master_.get(), F_GETFL) | O_NONBLOCK);
    ::fcntl(channel_.get(), F_SETFL, ::fcntl(channel_.get(), F_GETFL) | O_NONBLOCK);
    return 0;
  }

  void reap() {
    if (pid_ <= 0) return;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = status;
    pid_ = -1;
  }

  // Flushes what the master has written but the line discipline has not taken yet (poll on
  // the slave does that), then counts what is waiting there.
  int queuedInput() {
    pollfd p{slave_.get(), POLLIN, 0};
    ::poll(&p, 1, 0);
    int queued = 0;
    if (::ioctl(slave_.get(), FIONREAD, &queued) != 0) return 0;
    return queued;
  }

  void feedKeys() {
    if (waiting_ > 0 && !asked_ && !keyboard_.hasKey()) {
      // The child waits and nothing is typed yet: give a starved handler its chance, once,
      // with everything the child wrote before it asked already on the screen.
      asked_ = true;
      drainPendingOutput();
      if (std::optional<Key> key = keyboard_.poll()) keyboard_.typeFront({*key});
      if (keyboard_.closed()) return;
    }
    if (!keyboard_.hasKey()) return;
    termios modes{};
    if (::tcgetattr(slave_.get(), &modes) != 0) return;
    const bool canonical = (modes.c_lflag & ICANON) != 0;
    if (waiting_ == 0 && (protocolSeen_ || canonical)) return;
    if (queuedInput() > 0) return;
    while (std::optional<Key> key = keyboard_.take()) {
      const std::string bytes = EncodeKey(*key, modes.c_cc[VERASE]);
      if (bytes.empty()) continue;  // no terminal form: dropped, the child still waits
      WriteInput(master_.get(), bytes);
      lastAsked_ = Clock::now();
      idleReported_ = false;
      if (waiting_ > 0) {
        --waiting_;
        asked_ = false;
      } else {
        ++credit_;
      }
      return;
    }
  }

  // Ctrl+Break always ends the command: the terminal's interrupt first, so that it can end
  // in order; a further break kills a child that is still there after the grace time.
  void passBreak() {
    const auto now = Clock::now();
    if (interruptedAt_) {
      if (!killAt_) killAt_ = *interruptedAt_ + std::chrono::milliseconds(kHangupGraceMs);
    } else {
      interruptedAt_ = now;
    }
    sendInterrupt();
    lastAsked_ = now;
    idleReported_ = false;
  }

  void sendInterrupt() {
    termios modes{};
    uint8_t intr = 3;
    if (::tcgetattr(slave_.get(), &modes) == 0 && modes.c_cc[VINTR] != _POSIX_VDISABLE) {
      intr = modes.c_cc[VINTR];
    }
    WriteInput(master_.get(), std::string_view(reinterpret_cast<const char*>(&intr), 1));
  }

  void readChannel() {
    char bytes[256];
    while (channel_.valid()) {
      const ssize_t n = ::read(channel_.get(), bytes, sizeof bytes);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      if (n <= 0) {
        channel_.reset();  // every writer is gone
        return;
      }
      for (ssize_t i = 0; i < n; ++i) {
        const auto byte = static_cast<uint8_t>(bytes[i]);
        if (criticalNext_) {
          criticalCode_ = byte;
          criticalNext_ = false;
        } else if (byte == base::kChannelKeyWait) {
          protocolSeen_ = true;
          lastAsked_ = Clock::now();
          idleReported_ = false;
          // A key fed before the child asked is the one this request reads.
          if (credit_ > 0) {
            --credit_;
          } else {
            ++waiting_;
          }
        } else if (byte == base::kChannelCritical) {
          criticalNext_ = true;
        }
      }
    }
  }

  // Output the child has written may still be on its way through the terminal; poll on
  // the master waits for it.
  void drainPendingOutput() {
    if (!masterOpen_) return;
    pollfd p{master_.get(), POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && !readOutput()) masterOpen_ = false;
  }

  // Returns false once the terminal has no writer left (EIO) or on end of file.
  bool readOutput() {
    if (!buffer_) buffer_ = std::make_unique<char[]>(kReadChunk);
    for (;;) {
      std::size_t have = 0;
      bool open = true;
      while (have < kReadChunk) {
        const ssize_t n = ::read(master_.get(), buffer_.get() + have, kReadChunk - have);
        if (n > 0) {
          have += static_cast<std::size_t>(n);
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        open = false;
        break;
      }
      if (have > 0) {
        reply_.clear();
        output_.received(std::string_view(buffer_.get(), have), reply_);
        if (!reply_.empty()) WriteInput(master_.get(), reply_);
      }
      if (!open) return false;
      if (have < kReadChunk) return true;
    }
  }

  std::string readBackInput() {
    std::string unread;
    termios modes{};
    if (::tcgetattr(slave_.get(), &modes) != 0) return unread;
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    if (::tcsetattr(slave_.get(), TCSANOW, &modes) != 0) return unread;
    char bytes[256];
    for (;;) {
      const ssize_t n = ::read(slave_.get(), bytes, sizeof bytes);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      unread.append(bytes, static_cast<std::size_t>(n));
    }
    return unread;
  }

  LaunchOutcome finish() {
    reap();
    readChannel();
    const std::string unread = readBackInput();
    slave_.reset();
    // Drain: the master reports EIO once the last holder of the terminal has closed it.
    for (;;) {
      pollfd p{master_.get(), POLLIN, 0};
      const int ready = ::poll(&p, 1, kDrainGuardMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      if (!readOutput()) break;
    }
    readChannel();
    keyboard_.typeFront(DecodeKeys(unread));
    return exitOutcome();
  }

  LaunchOutcome halt() {
    if (pid_ <= 0) {
      LaunchOutcome outcome = exitOutcome();
      outcome.halted = true;
      return outcome;
    }
    ::kill(-pid_, SIGHUP);
    ::kill(-pid_, SIGCONT);
    pollfd p{pidfd_.get(), POLLIN, 0};
    while (::poll(&p, 1, kHangupGraceMs) < 0 && errno == EINTR) {
    }
    if (p.revents == 0) {
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
    }
    reap();
    LaunchOutcome outcome = exitOutcome();
    outcome.halted = true;
    return outcome;
  }

  LaunchOutcome exitOutcome() const {
    LaunchOutcome outcome;
    if (WIFEXITED(status_)) {
      outcome.exitStatus = WEXITSTATUS(status_);
    } else if (WIFSIGNALED(status_)) {
      outcome.exitStatus = 128 + WTERMSIG(status_);
    }
    outcome.criticalCode = criticalCode_;
    return outcome;
  }

  Keyboard& keyboard_;
  TerminalOutput& output_;
  Fd master_;
  Fd slave_;  // kept to look at the input queue and the terminal's modes
  Fd channel_;
  Fd pidfd_;
  Fd wake_;
  pid_t pid_ = -1;  // until reaped
  int status_ = 0;
  bool masterOpen_ = true;
  std::unique_ptr<char[]> buffer_;
  std::string reply_;

  bool protocolSeen_ = false;  // the child has said 'K' at least once
  int waiting_ = 0;            // its requests for a key not yet met
  bool asked_ = false;         // the keyboard was polled for the oldest of them
  int credit_ = 0;             // keys fed before the child asked for them
  bool criticalNext_ = false;
  std::optional<int> criticalCode_;
  Clock::time_point lastAsked_;  // the start, the last key fed or asked for, the last break
  bool idleReported_ = false;
  std::optional<Clock::time_point> interruptedAt_;  // the first break
  std::optional<Clock::time_point> killAt_;         // after a further one
};

}  // namespace

LaunchOutcome RunOnTerminal(const LaunchRequest& request, Keyboard& keyboard,
                            TerminalOutput& output) {
  ChildRun child(keyboard, output);
  return child.run(request);
}

std::string EncodeKey(Key key, uint8_t erase) {
  if (!key.isExtended()) {
    if (key.code == ascii::Backspace) return std::string(1, static_cast<char>(erase));
    // The child's terminal is UTF-8: a letter above 127 goes as the character it stands for.
    return Cp437TextToUtf8(std::string(1, static_cast<char>(key.code)));
  }
  for (const KeySequence& seq : TypedSequences()) {
    if (seq.scan == key.extended) return seq.bytes;
  }
  return std::string();
}

std::vector<Key> DecodeKeys(std::string_view bytes) {
  std::vector<Key> keys;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    if (byte == ascii::Escape) {
      const std::string_view rest = bytes.substr(i);
      bool matched = false;
      for (const KeySequence& seq : TypedSequences()) {
        if (rest.starts_with(seq.bytes)) {
          keys.push_back(Key::Extended(seq.scan));
          i += seq.bytes.size();
          matched = true;
          break;
        }
      }
      if (matched) continue;
      // Another complete control sequence is no key (an answer the child never read).
      if (rest.size() >= 2 && rest[1] == '[') {
        std::size_t end = 2;
        while (end < rest.size() && rest[end] >= 0x20 && rest[end] <= 0x3F) ++end;
        if (end < rest.size() && rest[end] >= 0x40 && rest[end] <= 0x7E) {
          i += end + 1;
          continue;
        }
      }
      keys.push_back(Key::Char(ascii::Escape));
      ++i;
      continue;
    }
    if (byte >= 0x80) {
      std::size_t next = i;
      const std::optional<char32_t> code = utf8::Next(bytes, next);
      const std::optional<uint8_t> pc = code ? UnicodeToCp437(*code) : std::nullopt;
      if (pc && *pc >= 0x80) {
        keys.push_back(Key::Char(*pc));
        i = next;
        continue;
      }
    }
    if (byte == ascii::Enter || byte == ascii::LineFeed) {
      keys.push_back(Key::Char(ascii::Enter));
    } else if (byte == ascii::Delete || byte == ascii::Backspace) {
      keys.push_back(Key::Char(ascii::Backspace));
    } else {
      keys.push_back(Key::Char(byte));
    }
    ++i;
  }
  return keys;
}

}  // namespace host
