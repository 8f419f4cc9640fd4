/*
 * Starts the dircmd binary in a test's directory and collects its output, its channel bytes and
 * its exit status. Both ways of running it build their options in Dircmd(), spawn the child, and
 * then close the parent's copies of the child's ends, without which end of file would not arrive.
 * On pipes, the streams are drained first and Reap() then limits the wait for the exit. On a
 * pseudo-terminal, a single poll loop gathers the screen and types the next string at each
 * key-wait byte.
 */
#include "tests/support/dircmd_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "host/base/channel.h"
#include "tests/support/eventually.h"

namespace testsupport {

void OpenScreenTerminal(int& master, int& slave) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
}

std::string Lines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

std::vector<std::string> WideNames(const std::string& out) {
  std::vector<std::string> names;
  std::istringstream in(out);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // The first three lines are the heading and are dropped by count; the totals are dropped by
    // their text. What remains is split at blanks, column by column.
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

// Gives the directory as a DOS path: "/tmp/x" becomes "C:\tmp\x".
std::string DircmdTest::DosDir() const {
  std::string d = "C:" + dir_;
  std::replace(d.begin(), d.end(), '/', '\\');
  return d;
}

std::string DircmdTest::Snapshot() const {
  std::string s;
  std::vector<std::string> lines;
  for (auto& e : fs::recursive_directory_iterator(dir_)) {
    std::string line = e.path().string().substr(dir_.size());
    if (e.is_regular_file()) line += "=" + ReadFile(e.path());
    lines.push_back(line);
  }
  // Directory iteration has no fixed order, so sorting is what lets two snapshots be compared as
  // plain strings.
  std::sort(lines.begin(), lines.end());
  for (auto& l : lines) s += l + "\n";
  return s;
}

Result DircmdTest::Run(const std::string& line, bool channel,
                       std::vector<std::pair<int, std::string*>> alsoDrain) {
  return RunArgs({"/C", line}, channel, nullptr, std::move(alsoDrain));
}

Result DircmdTest::RunArgs(const std::vector<std::string>& args, bool channel,
                           const std::string* input,
                           std::vector<std::pair<int, std::string*>> alsoDrain) {
  // Without input, in[0] stays -1, which StartPiped() passes on to mean /dev/null. O_CLOEXEC keeps
  // the child from inheriting the ends not meant for it.
  int out[2], err[2], chan[2], in[2] = {-1, -1};
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  if (input != nullptr) {
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
  }
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(chan, O_CLOEXEC), 0);
  pid_t pid = StartPiped(in[0], out[1], err[1], channel ? chan[1] : -1, args);
  close(out[1]);
  close(err[1]);
  close(chan[1]);
  if (input != nullptr) {
    close(in[0]);
    EXPECT_EQ(write(in[1], input->data(), input->size()), static_cast<ssize_t>(input->size()));
    // Closing the writing end gives the child end of file after the input.
    close(in[1]);
  }
  Result r;
  alsoDrain.insert(alsoDrain.end(), {{out[0], &r.out}, {err[0], &r.err}, {chan[0], &r.channel}});
  Drain(alsoDrain);
  r.status = Reap(pid);
  return r;
}

// Polls without blocking so that a hung child fails the test instead of stopping it. After the
// kill, a blocking waitpid collects the child, so no zombie is left.
int DircmdTest::Reap(pid_t pid) {
  int wstatus = 0;
  if (Eventually([&] { return waitpid(pid, &wstatus, WNOHANG) == pid; }, std::chrono::seconds(5),
                 std::chrono::milliseconds(1))) {
    return StatusOf(wstatus);
  }
  ADD_FAILURE() << "dircmd hangs";
  kill(pid, SIGKILL);
  waitpid(pid, &wstatus, 0);
  return StatusOf(wstatus);
}

SpawnOptions DircmdTest::Dircmd(const std::vector<std::string>& args, int channel) const {
  SpawnOptions options;
  options.argv = {DIRCMD_PATH};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  // The variable names descriptor 9 and moreFds puts the channel there, so the two numbers must
  // agree. Without a channel the variable is removed, in case the tests' own environment has it.
  if (channel >= 0) {
    options.env = EnvironmentWith({std::string(base::kChannelVariable) + "=9"});
    options.moreFds = {{9, channel}};
  } else {
    options.env = EnvironmentWithout(base::kChannelVariable);
  }
  options.user = user_;
  options.workDir = dir_;
  return options;
}

pid_t DircmdTest::StartPiped(int in, int out, int err, int channel,
                             const std::vector<std::string>& args) {
  SpawnOptions options = Dircmd(args, channel);
  options.newSession = true;
  options.in = in;
  options.out = out;
  options.err = err;
  return Spawn(options);
}

pid_t DircmdTest::StartOnTerminal(int slave, int channel, const std::vector<std::string>& args) {
  SpawnOptions options = Dircmd(args, channel);
  options.terminal = slave;
  return Spawn(options);
}

DircmdTest::PtyResult DircmdTest::RunPty(const std::vector<std::string>& args,
                                         std::vector<std::string> keys, bool channel,
                                         bool translate, const std::function<void()>& onKeyWait) {
  int master = -1, slave = -1;
  OpenScreenTerminal(master, slave);
  if (!translate) {
    termios modes{};
    EXPECT_EQ(tcgetattr(slave, &modes), 0);
    // Changed before the child starts, so that its first output already passes unaltered.
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    EXPECT_EQ(tcsetattr(slave, TCSANOW, &modes), 0);
  }
  int chan[2];
  EXPECT_EQ(pipe2(chan, O_CLOEXEC), 0);
  pid_t pid = StartOnTerminal(slave, channel ? chan[1] : -1, args);
  close(slave);
  close(chan[1]);
  PtyResult r;
  size_t next = 0;
  // With no channel there is no signal to wait for, and this loop leaves next at the end of keys.
  for (; !channel && next < keys.size(); ++next) {
    EXPECT_EQ(write(master, keys[next].data(), keys[next].size()),
              static_cast<ssize_t>(keys[next].size()));
  }
  bool masterOpen = true, chanOpen = true;
  while (masterOpen || chanOpen) {
    // poll() ignores a negative descriptor, so a stream that has ended drops out while the other
    // is still read.
    pollfd p[2] = {{masterOpen ? master : -1, POLLIN, 0}, {chanOpen ? chan[0] : -1, POLLIN, 0}};
    // The 20 seconds start afresh with each poll, so they limit silence, not the whole run.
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
      // One read may bring several key waits, and each gets its own string. The callback runs
      // before the typing, while dircmd is still waiting.
      for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] != base::kChannelKeyWait) continue;
        ++r.keyWaits;
        if (onKeyWait) onKeyWait();
        if (next < keys.size()) {
          EXPECT_EQ(write(master, keys[next].data(), keys[next].size()),
                    static_cast<ssize_t>(keys[next].size()));
          ++next;
        } else {
          r.starved = true;
          // The loop goes on after the kill until both streams end, so output already written
          // still reaches the screen text.
          kill(pid, SIGKILL);
        }
      }
    }
  }
  close(master);
  close(chan[0]);
  r.status = WaitStatus(pid);
  return r;
}

}  // namespace testsupport
