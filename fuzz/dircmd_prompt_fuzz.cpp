// The interpreter's prompt on a terminal, as a user types at it: any keys, edited a key at a
// time and each line carried out in a sandbox's scratch tree, up to the end of the input. The
// prompt ends, whatever was typed, and leaves no descriptor open behind it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/fixture.h"
#include "fuzz/sandbox.h"
#include "interpreter/commands.h"
#include "interpreter/output.h"
#include "interpreter/prompt.h"

using fuzz::Check;

namespace {

std::vector<int> OpenDescriptors() {
  std::vector<int> open;
  for (int fd = 0; fd < 1024; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) open.push_back(fd);
  }
  return open;
}

// Types `keys` into the terminal's other side and takes what the prompt shows. The prompt
// says on `channel` each time it is about to wait for a key with none there: once that comes
// after the last key and the keys stay all read a moment later, the terminal goes away,
// which ends the prompt's input. A command that reads the terminal without saying so ends
// the same way once nothing has come for a while; a prompt that ended first (EXIT) takes
// no more.
void Type(int master, int slave, int channel, std::string_view keys,
          const std::atomic<bool>& ended) {
  using Clock = std::chrono::steady_clock;
  std::size_t at = 0;
  char buf[4096];
  bool waited = false;  // a wait for a key began after the last key was typed
  Clock::time_point quiet = Clock::now();
  while (!ended) {
    pollfd p[2] = {{master, static_cast<short>(POLLIN | (at < keys.size() ? POLLOUT : 0)), 0},
                   {channel, POLLIN, 0}};
    poll(p, 2, 2);
    if ((p[0].revents & POLLIN) && read(master, buf, sizeof buf) > 0) quiet = Clock::now();
    if ((p[0].revents & POLLOUT) && at < keys.size()) {
      const ssize_t n = write(master, keys.data() + at, keys.size() - at);
      if (n > 0) at += static_cast<std::size_t>(n);
      quiet = Clock::now();
    }
    if ((p[1].revents & POLLIN) && read(channel, buf, sizeof buf) > 0) {
      waited = at == keys.size();
      continue;  // look again a moment later, when keys on their way have come
    }
    int unread = 0;
    if (at < keys.size() || ioctl(slave, FIONREAD, &unread) != 0 || unread != 0) continue;
    if (waited || Clock::now() - quiet > std::chrono::milliseconds(500)) break;
  }
  close(master);
}

}  // namespace

extern "C" int __lsan_is_turned_off() {
  return fuzz::InSandbox() ? 1 : 0;  // see dircmd_line_fuzz.cpp
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::EnterSandbox(*argc, *argv, true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Lines are carried out: only where nothing but the tree can be reached.
  if (!fuzz::InSandbox()) return 0;
  fuzz::FreshFixtureTree();
  const std::vector<int> before = OpenDescriptors();

  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1, slave = -1;
  Check(openpty(&master, &slave, nullptr, nullptr, &ws) == 0, "a terminal can be opened");
  // A terminal's usual modes but flow control: a Ctrl+S typed would stop the echo for good.
  termios modes{};
  tcgetattr(slave, &modes);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
  tcsetattr(slave, TCSANOW, &modes);
  const int savedIn = dup(STDIN_FILENO);
  const int savedOut = dup(STDOUT_FILENO);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);

  int channel[2];
  Check(pipe2(channel, O_CLOEXEC | O_NONBLOCK) == 0, "a channel can be made");
  setenv("DIRMGR_CHANNEL", std::to_string(channel[1]).c_str(), 1);
  const std::string_view keys(reinterpret_cast<const char*>(data), size);
  std::atomic<bool> ended{false};
  std::thread typist(Type, master, slave, channel[0], keys, std::cref(ended));
  dircmd::gExitRequested = false;
  dircmd::gEchoOn = true;
  dircmd::Interactive();
  ended = true;
  typist.join();
  close(channel[0]);
  close(channel[1]);
  dircmd::Out().flush();
  dircmd::Out().takeError();  // the terminal went away under the last echo

  dup2(savedIn, STDIN_FILENO);
  dup2(savedOut, STDOUT_FILENO);
  close(savedIn);
  close(savedOut);
  close(slave);
  Check(OpenDescriptors() == before, "the prompt leaves no descriptor open");
  return 0;
}
