// dirmgr on a pseudo-terminal that answers its start-up queries with crafted replies: sizes no
// real screen has are treated as not known, as a missing answer is, and the graphics screen
// is drawn in block characters then rather than as a picture of that size.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_screen.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::WriteFile;

// Waiting for output is a synchronisation, not a measurement: the limit only keeps a broken
// run from hanging.
constexpr auto kPatience = 20s;

// The queries dirmgr sends at start end with the device attributes request.
constexpr std::string_view kLastQuery = "\x1b[c";
// The start of a sixel picture as dirmgr sends it.
constexpr std::string_view kSixelStart = "\x1bP0;1;0q";
// The first notice's text, which a screen drawn in cells shows as characters (compared
// without blanks: see PrintedText).
constexpr std::string_view kNotice = "FIRSTNOTICE";

struct Outcome {
  std::string output;
  std::string printed;  // the output's characters without blanks
  int status = -1;      // the exit status; -1 when it did not exit normally
  int signal = 0;       // the signal that ended it
  std::string failure;
};

class TerminalReplies : public ::testing::Test {
 protected:
  void SetUp() override {
    // The notices are shown in mode 9 from the start.
    WriteFile(dir_ / "ASPMSG.HLP", "FIRST NOTICE\r\n");
    WriteFile(dir_ / "WTY.HLP", "SECOND NOTICE\r\n");
    WriteFile(dir_ / "SWR.HLP", "THIRD NOTICE\r\n");
    WriteFile(dir_ / "CONFIG.DTA", "9\r\n");
  }

  // Runs dirmgr on a terminal of 80 x 25 cells and `xpixel` x `ypixel` pixels that answers
  // the queries with `reply`. Once the first notice has come, as a picture or in cells,
  // Ctrl+C ends the run.
  Outcome run(unsigned short xpixel, unsigned short ypixel, const std::string& reply) {
    Outcome r;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ws.ws_xpixel = xpixel;
    ws.ws_ypixel = ypixel;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
      r.failure = "openpty failed";
      return r;
    }
    testsupport::SpawnOptions options;
    options.argv = {DIRMGR_PATH};
    options.env = {"TERM=xterm-256color", std::string("COMSPEC=") + DIRCMD_PATH,
                   "HOME=/nonexistent"};
    options.workDir = dir_;
    options.terminal = slave;
    const pid_t pid = testsupport::Spawn(options);
    close(slave);
    auto type = [&](std::string_view bytes) {
      EXPECT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    };
    testsupport::PrintedText printed;
    bool replied = false;
    bool interrupted = false;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) {
        r.failure = interrupted ? "Ctrl+C did not end it" : "the first notice never came";
        kill(pid, SIGKILL);
        break;
      }
      // Ctrl+C is seen when a key wait ends; one that comes while the notice's command still
      // runs goes to that command. So it is typed, with a key, until the program ends.
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::min<long long>(left, 200))) == 0) {
        if (interrupted) type("\x03x");
        continue;
      }
      char buf[65536];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;  // the program closed the terminal
      r.output.append(buf, static_cast<std::size_t>(n));
      printed.feed({buf, static_cast<std::size_t>(n)});
      r.printed = printed.withoutBlanks();
      if (!replied && r.output.find(kLastQuery) != std::string::npos) {
        replied = true;
        type(reply);
      }
      if (!interrupted && (r.output.find(kSixelStart) != std::string::npos ||
                           r.printed.find(kNotice) != std::string::npos)) {
        interrupted = true;
        type("\x03x");
      }
    }
    close(master);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
    return r;
  }

  testsupport::TempDir tmp_{"dirmgr-replies"};
  const fs::path dir_ = tmp_.path();
};

struct ReplyCase {
  const char* name;
  unsigned short xpixel, ypixel;  // the window's size in pixels (0: not told)
  std::string reply;
  // The raster attributes of the picture drawn, or "" when the screen is drawn in cells.
  std::string picture;
};

TEST_F(TerminalReplies, SizesNoScreenHasAreNotKnown) {
  const std::string sixel = "\x1b[?62;4c";
  const ReplyCase cases[] = {
      // What real terminals say, to show the picture comes when the sizes are sound.
      {"a cell of 8x16", 0, 0, "\x1b[6;16;8t" + sixel, "\"1;1;640;400"},
      {"a window of 800x500 pixels", 800, 500, sixel, "\"1;1;800;500"},
      // No size at all: cells.
      {"no cell size", 0, 0, sixel, ""},
      // Sizes no screen has.
      {"a cell of 100000x100000", 0, 0, "\x1b[6;100000;100000t" + sixel, ""},
      {"a cell of INT_MAX", 0, 0, "\x1b[6;2147483647;2147483647t" + sixel, ""},
      {"a cell wider than a screen with 80 columns", 0, 0, "\x1b[6;16;1000t" + sixel, ""},
      {"a cell of no width", 0, 0, "\x1b[6;16;0t" + sixel, ""},
      {"a cell whose picture is too large to draw", 0, 0, "\x1b[6;300;100t" + sixel, ""},
      {"a window of 65535x65535 pixels", 65535, 65535, sixel, ""},
      // The window's size out of range counts as not told: the cell size answer is used.
      {"a window of 65535x65535 pixels and a cell of 8x16", 65535, 65535, "\x1b[6;16;8t" + sixel,
       "\"1;1;640;400"},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run(c.xpixel, c.ypixel, c.reply);
    EXPECT_EQ(r.failure, "") << "the characters shown: " << r.printed;
    EXPECT_EQ(r.signal, 0) << "ended by a signal";
    EXPECT_EQ(r.status, 0);
    const bool pictured = r.output.find(kSixelStart) != std::string::npos;
    if (c.picture.empty()) {
      EXPECT_FALSE(pictured) << "a picture was sent";
      EXPECT_NE(r.printed.find(kNotice), std::string::npos) << "the notice not drawn in cells";
    } else {
      EXPECT_NE(r.output.find(std::string(kSixelStart) + c.picture), std::string::npos)
          << (pictured ? "a picture of another size" : "no picture");
    }
  }
}

}  // namespace
