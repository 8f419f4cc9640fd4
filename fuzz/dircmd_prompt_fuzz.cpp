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

// Types `keys` into the terminal's other side and takes what the prompt shows; once the
// prompt has read every key, the terminal goes away, which ends its input.
void Type(int master, int slave, std::string_view keys, const std::atomic<bool>& done) {
  std::size_t at = 0;
  char buf[4096];
  for (;;) {
    pollfd p{master, static_cast<short>(POLLIN | (at < keys.size() ? POLLOUT : 0)), 0};
    poll(&p, 1, 5);
    if (p.revents & POLLIN) {
      if (read(master, buf, sizeof buf) < 0 && errno != EINTR) break;
    }
    if ((p.revents & POLLOUT) && at < keys.size()) {
      const ssize_t n = write(master, keys.data() + at, keys.size() - at);
      if (n > 0) at += static_cast<std::size_t>(n);
    }
    int waiting = 0;
    if (done || (at == keys.size() && ioctl(slave, FIONREAD, &waiting) == 0 && waiting == 0)) {
      break;
    }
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
  static const bool ready = [] {
    const int channel = open("/dev/null", O_WRONLY | O_CLOEXEC);
    setenv("DIRMGR_CHANNEL", std::to_string(channel).c_str(), 1);
    return true;
  }();
  (void)ready;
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

  std::atomic<bool> done{false};
  const std::string_view keys(reinterpret_cast<const char*>(data), size);
  std::thread typist(Type, master, slave, keys, std::cref(done));
  dircmd::gExitRequested = false;
  dircmd::gEchoOn = true;
  dircmd::Interactive();
  done = true;
  typist.join();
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
