#pragma once
// The real dircmd binary on real files in a temporary directory: through pipes where it
// must not find a terminal, on a pseudo-terminal where it reads keys.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/eventually.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace dircmd_harness {

namespace fs = std::filesystem;

struct Result {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  std::string channel;  // what dircmd wrote to DIRMGR_CHANNEL
};

using testsupport::ReadFile;
using testsupport::WriteFile;

// A pseudo-terminal of 25 rows by 80 columns, as the program's screen is.
inline void OpenScreenTerminal(int& master, int& slave) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
}

inline int StatusOf(int wstatus) {
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// Collects everything from the descriptors until they close.
inline void Drain(std::vector<std::pair<int, std::string*>> fds) {
  while (!fds.empty()) {
    std::vector<pollfd> p;
    for (auto& f : fds) p.push_back({f.first, POLLIN, 0});
    if (poll(p.data(), p.size(), 20000) <= 0) break;
    for (size_t i = p.size(); i-- > 0;) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      ssize_t n = read(fds[i].first, buf, sizeof buf);
      if (n > 0) {
        fds[i].second->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].first);
        fds.erase(fds.begin() + static_cast<long>(i));
      }
    }
  }
  for (auto& f : fds) close(f.first);
}

// The arrow keys as a terminal sends them.
inline constexpr const char* kLeft = "\x1b[D";
inline constexpr const char* kRight = "\x1b[C";
inline constexpr const char* kUp = "\x1b[A";
inline constexpr const char* kDown = "\x1b[B";

// "line 1\n" up to "line `to`\n", from `from`: a text whose every line says where it is.
inline std::string Lines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

// The names that "DIR mask /W" shows, in order (none of them holds a blank).
inline std::vector<std::string> WideNames(const std::string& out) {
  std::vector<std::string> names;
  std::istringstream in(out);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (++n <= 3 || line.find("File(s)") != std::string::npos ||
        line.find("Dir(s)") != std::string::npos) {
      continue;
    }
    std::istringstream words(line);
    std::string w;
    while (words >> w) names.push_back(w);
  }
  return names;
}

class DircmdTest : public ::testing::Test {
 protected:
  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  std::string DosDir() const {
    std::string d = "C:" + dir_;
    std::replace(d.begin(), d.end(), '/', '\\');
    return d;
  }
  void Write(const std::string& name, const std::string& bytes) { WriteFile(P(name), bytes); }
  void MakeDir(const std::string& name) { fs::create_directories(P(name)); }
  bool Exists(const std::string& name) const { return fs::exists(fs::symlink_status(P(name))); }

  // Every name below the directory with its content, to show what a command touched.
  std::string Snapshot() const {
    std::string s;
    std::vector<std::string> lines;
    for (auto& e : fs::recursive_directory_iterator(dir_)) {
      std::string line = e.path().string().substr(dir_.size());
      if (e.is_regular_file()) line += "=" + ReadFile(e.path());
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    for (auto& l : lines) s += l + "\n";
    return s;
  }

  // Runs "dircmd /C line" without a terminal (its own session), input from /dev/null.
  // `alsoDrain` are further descriptors to collect from while it runs (the reading end of a
  // FIFO it writes, say); they are closed at the end.
  Result Run(const std::string& line, bool channel = true,
             std::vector<std::pair<int, std::string*>> alsoDrain = {}) {
    return RunArgs({"/C", line}, channel, nullptr, std::move(alsoDrain));
  }

  // `input`, when given, comes through a pipe as standard input.
  Result RunArgs(const std::vector<std::string>& args, bool channel,
                 const std::string* input = nullptr,
                 std::vector<std::pair<int, std::string*>> alsoDrain = {}) {
    int out[2], err[2], chan[2], in[2] = {-1, -1};
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    if (input != nullptr) {
      EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    }
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(chan, O_CLOEXEC), 0);
    pid_t pid = fork();
    if (pid == 0) ExecPiped(in[0], out[1], err[1], channel ? chan[1] : -1, args);
    close(out[1]);
    close(err[1]);
    close(chan[1]);
    if (input != nullptr) {
      close(in[0]);
      EXPECT_EQ(write(in[1], input->data(), input->size()), static_cast<ssize_t>(input->size()));
      close(in[1]);
    }
    Result r;
    alsoDrain.insert(alsoDrain.end(), {{out[0], &r.out}, {err[0], &r.err}, {chan[0], &r.channel}});
    Drain(alsoDrain);
    r.status = Reap(pid);
    return r;
  }

  // The exit status of a child whose output has ended; one that still runs seconds later
  // hangs.
  static int Reap(pid_t pid) {
    int wstatus = 0;
    if (testsupport::Eventually([&] { return waitpid(pid, &wstatus, WNOHANG) == pid; },
                                std::chrono::seconds(5), std::chrono::milliseconds(1))) {
      return StatusOf(wstatus);
    }
    ADD_FAILURE() << "dircmd hangs";
    kill(pid, SIGKILL);
    waitpid(pid, &wstatus, 0);
    return StatusOf(wstatus);
  }

  // In a forked child: a session of its own without a terminal, input from `in` (from
  // /dev/null when -1), output and messages to `out` and `err`, `channel` (or none, when -1)
  // the interpreter's channel; then dircmd runs in the test directory.
  [[noreturn]] void ExecPiped(int in, int out, int err, int channel,
                              const std::vector<std::string>& args) {
    setsid();
    dup2(in >= 0 ? in : open("/dev/null", O_RDONLY), 0);
    dup2(out, 1);
    dup2(err, 2);
    ExecInTestDirectory(channel, args);
  }

  // In a forked child: the terminal `slave` becomes the controlling terminal and the standard
  // descriptors, `channel` (or none, when -1) the interpreter's channel, then dircmd runs in
  // the test directory.
  [[noreturn]] void ExecOnTerminal(int slave, int channel, const std::vector<std::string>& args) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    ExecInTestDirectory(channel, args);
  }

  // `channel` (or none, when -1) becomes the interpreter's channel, then dircmd runs in the
  // test directory.
  [[noreturn]] void ExecInTestDirectory(int channel, const std::vector<std::string>& args) {
    if (channel >= 0) {
      dup2(channel, 9);
      fcntl(9, F_SETFD, 0);  // dup2 onto itself would keep close-on-exec
      setenv("DIRMGR_CHANNEL", "9", 1);
    } else {
      unsetenv("DIRMGR_CHANNEL");
    }
    if (user_ &&
        (setgroups(0, nullptr) != 0 || setgid(user_->second) != 0 || setuid(user_->first) != 0)) {
      _exit(121);
    }
    if (chdir(dir_.c_str()) != 0) _exit(120);
    Exec(args);
  }

  [[noreturn]] static void Exec(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(DIRCMD_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(DIRCMD_PATH, argv.data());
    _exit(127);
  }

  // Runs dircmd on a pseudo-terminal that is its controlling terminal. Each time dircmd
  // signals through the channel that it waits for a key, `onKeyWait` runs (when given) and
  // the next string of `keys` is typed; when none is left the run is ended, and `starved`
  // tells so. Without the channel all the keys are typed ahead at the start. `translate`:
  // the terminal turns LF into CR LF on output, as it does by default; without it the screen
  // holds the bytes dircmd wrote.
  struct PtyResult {
    int status = -1;
    std::string screen;
    int keyWaits = 0;
    bool starved = false;
  };
  PtyResult RunPty(const std::vector<std::string>& args, std::vector<std::string> keys,
                   bool channel = true, bool translate = true,
                   const std::function<void()>& onKeyWait = nullptr) {
    int master = -1, slave = -1;
    OpenScreenTerminal(master, slave);
    if (!translate) {
      termios modes{};
      EXPECT_EQ(tcgetattr(slave, &modes), 0);
      modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
      EXPECT_EQ(tcsetattr(slave, TCSANOW, &modes), 0);
    }
    int chan[2];
    EXPECT_EQ(pipe2(chan, O_CLOEXEC), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(master);
      ExecOnTerminal(slave, channel ? chan[1] : -1, args);
    }
    close(slave);
    close(chan[1]);
    PtyResult r;
    size_t next = 0;
    for (; !channel && next < keys.size(); ++next) {
      EXPECT_EQ(write(master, keys[next].data(), keys[next].size()),
                static_cast<ssize_t>(keys[next].size()));
    }
    bool masterOpen = true, chanOpen = true;
    while (masterOpen || chanOpen) {
      pollfd p[2] = {{masterOpen ? master : -1, POLLIN, 0}, {chanOpen ? chan[0] : -1, POLLIN, 0}};
      if (poll(p, 2, 20000) <= 0) {
        ADD_FAILURE() << "dircmd hangs; screen so far:\n" << r.screen;
        kill(pid, SIGKILL);
        break;
      }
      char buf[65536];
      if (p[0].revents) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) {
          r.screen.append(buf, static_cast<size_t>(n));
        } else {
          masterOpen = false;
        }
      }
      if (p[1].revents) {
        ssize_t n = read(chan[0], buf, sizeof buf);
        if (n <= 0) {
          chanOpen = false;
          continue;
        }
        for (ssize_t i = 0; i < n; ++i) {
          if (buf[i] != 'K') continue;
          ++r.keyWaits;
          if (onKeyWait) onKeyWait();
          if (next < keys.size()) {
            EXPECT_EQ(write(master, keys[next].data(), keys[next].size()),
                      static_cast<ssize_t>(keys[next].size()));
            ++next;
          } else {
            r.starved = true;
            kill(pid, SIGKILL);
          }
        }
      }
    }
    close(master);
    close(chan[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.status = StatusOf(wstatus);
    return r;
  }

  // When set, dircmd runs as this user and group (and in no other group), as another user of
  // the machine would; only root can start it so.
  std::optional<std::pair<uid_t, gid_t>> user_;
  testsupport::TempDir tmp_{"dircmd-test"};
  std::string dir_ = tmp_.path().string();  // a test may point it elsewhere for a while
};

}  // namespace dircmd_harness
