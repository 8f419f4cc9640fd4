// dircmd on a terminal: what reaches it is what the terminal's own processing made, line
// ends follow where the output goes, and the terminal's modes come back however a command ends.
// The real dircmd on real files in a temporary directory.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "host/base/channel.h"
#include "tests/support/dircmd_harness.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace testsupport;

// Ended by a signal while it waits for a key, dircmd leaves the terminal's modes as it found
// them. The test holds the terminal open so that its modes outlive dircmd.
TEST_F(DircmdTest, TerminalModesComeBackWhenASignalEndsTheKeyWait) {
  Write("long.txt", Lines(1, 30));
  for (int sig : {SIGTERM, SIGHUP}) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    int chan[2];
    ASSERT_EQ(pipe2(chan, O_CLOEXEC), 0);
    pid_t pid = StartOnTerminal(slave, chan[1], {"/C", "MORE long.txt"});
    close(chan[1]);
    char k = 0;
    pollfd p{chan[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 20000), 1);
    ASSERT_EQ(read(chan[0], &k, 1), 1);
    EXPECT_EQ(k, base::kChannelKeyWait);
    kill(pid, sig);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    EXPECT_TRUE(WIFSIGNALED(wstatus)) << sig;
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO)) << sig;
    close(chan[0]);
    close(slave);
    close(master);
  }
}

// dircmd on a pseudo-terminal whose output flags are `oflag`; the test holds the terminal
// open, so that its modes can be read after dircmd ends. `whileRunning` (when given) runs
// once the terminal's modes have left `oflag`, before anything is read from the terminal.
struct OnTerminal {
  std::string screen;
  int wstatus = 0;
  tcflag_t during = 0, after = 0;  // output flags while it ran (or at the start) and after
  tcflag_t lflagBefore = 0, lflagAfter = 0;
};

class TerminalLinesTest : public DircmdTest {
 protected:
  OnTerminal RunOnTerminal(const std::vector<std::string>& args, tcflag_t oflag,
                           const std::function<void(pid_t)>& whileRunning = nullptr) {
    OnTerminal r;
    int master = -1, slave = -1;
    OpenScreenTerminal(master, slave);
    termios modes{};
    EXPECT_EQ(tcgetattr(slave, &modes), 0);
    modes.c_oflag = oflag;
    EXPECT_EQ(tcsetattr(slave, TCSANOW, &modes), 0);
    r.lflagBefore = modes.c_lflag;
    r.during = oflag;
    pid_t pid = StartOnTerminal(slave, -1, args);
    if (whileRunning) {
      for (int i = 0; i < 2000 && r.during == oflag; ++i) {
        usleep(5000);
        EXPECT_EQ(tcgetattr(slave, &modes), 0);
        r.during = modes.c_oflag;
      }
      whileRunning(pid);
    }
    bool exited = false;
    for (int quiet = 0; !exited || quiet < 2;) {
      pollfd p{master, POLLIN, 0};
      char buf[65536];
      if (poll(&p, 1, 50) == 1 && (p.revents & POLLIN)) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) r.screen.append(buf, static_cast<size_t>(n));
        quiet = 0;
      } else {
        ++quiet;
      }
      if (!exited) exited = waitpid(pid, &r.wstatus, WNOHANG) == pid;
      if (!exited && quiet > 400) {
        ADD_FAILURE() << "dircmd hangs";
        kill(pid, SIGKILL);
      }
    }
    EXPECT_EQ(tcgetattr(slave, &modes), 0);
    r.after = modes.c_oflag;
    r.lflagAfter = modes.c_lflag;
    close(slave);
    close(master);
    return r;
  }
};

// The lines reach the terminal byte for byte as the terminal's own output processing made
// them, whatever it was set to do, and its modes are as they were when the command ends.
TEST_F(TerminalLinesTest, OutputIsWhatTheTerminalsOwnProcessingMade) {
  Write("mixed.txt", "one\ntwo\r\nthree\rfour\n\nend");
  MakeDir("sub");
  Write("sub/x.txt", "");
  const tcflag_t kDefault = OPOST | ONLCR;
  struct Case {
    std::vector<std::string> args;
    tcflag_t oflag;
    std::string screen;
  } cases[] = {
      {{"/C", "TYPE mixed.txt"}, kDefault, "one\r\ntwo\r\r\nthree\rfour\r\n\r\nend"},
      {{"/C", "TYPE mixed.txt"}, OPOST, "one\ntwo\r\nthree\rfour\n\nend"},
      {{"/C", "TYPE mixed.txt"}, 0, "one\ntwo\r\nthree\rfour\n\nend"},
      {{"/C", "TYPE mixed.txt"}, kDefault | OLCUC, "ONE\r\nTWO\r\r\nTHREE\rFOUR\r\n\r\nEND"},
      {{"/C", "TYPE mixed.txt none.txt"},
       kDefault,
       "one\r\ntwo\r\r\nthree\rfour\r\n\r\nendFile not found - none.txt\r\r\n"},
      {{"/C", "TYPE mixed.txt|MORE"}, kDefault, "one\r\r\ntwo\r\r\nthree\rfour\r\r\n\r\r\nend"},
      {{"/C", "DIR SUB /W"},
       kDefault,
       " Volume in drive C has no label\r\r\n Directory of " + DosDir() +
           "\\sub\r\r\n\r\r\nx.txt\r\r\n"},
  };
  for (const Case& c : cases) {
    OnTerminal r = RunOnTerminal(c.args, c.oflag);
    const std::string what = c.args[1] + " with flags " + std::to_string(c.oflag);
    EXPECT_EQ(r.screen.substr(0, c.screen.size()), c.screen) << what;
    EXPECT_EQ(r.after, c.oflag) << what;
  }
}

// However TYPE ends (at its end, by Ctrl+C, by a signal that ends dircmd, by a hang-up), the
// terminal's output and input modes are as they were; while it wrote, the kernel's line feed
// step was off.
TEST_F(TerminalLinesTest, ModesComeBackHoweverTypeEnds) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "line " + std::to_string(i) + "\n";
  Write("big.txt", text);
  struct Case {
    int signal;  // 0: none, TYPE runs to its end
    bool killed;
  } cases[] = {{0, false}, {SIGINT, false}, {SIGTERM, true}, {SIGHUP, true}, {SIGQUIT, true}};
  for (const Case& c : cases) {
    const tcflag_t oflag = OPOST | ONLCR;
    OnTerminal r = RunOnTerminal({"/C", "TYPE big.txt"}, oflag, [&](pid_t pid) {
      if (c.signal != 0) kill(pid, c.signal);
    });
    const std::string what = "signal " + std::to_string(c.signal);
    EXPECT_EQ(r.during, ONLCR) << what << ": output processing was not switched off";
    EXPECT_EQ(WIFSIGNALED(r.wstatus), c.killed) << what;
    if (c.signal == 0) {
      EXPECT_EQ(r.screen.size(), text.size() + 200000) << what;
      EXPECT_EQ(r.screen.substr(r.screen.size() - 13), "line 199999\r\n") << what;
    }
    EXPECT_EQ(r.after, oflag) << what;
    EXPECT_EQ(r.lflagAfter, r.lflagBefore) << what;
  }
}

// A terminal and the program's screen get CR LF; a pipe or a file the host's LF. TYPE writes
// the bytes of the file as they are.
TEST_F(DircmdTest, LineEndsFollowWhereTheOutputGoes) {
  Write("mixed.txt", "a\nb\r\n");
  MakeDir("T");
  struct Case {
    std::string line;
    std::string out, err;  // through pipes
    std::string screen;    // on a terminal that does not translate line ends
  } cases[] = {
      {"ECHO x", "x\n", "", "x\r\n"},
      {"CD", DosDir() + "\n", "", DosDir() + "\r\n"},
      {"TYPE NONE.TXT", "", "File not found - NONE.TXT\n", "File not found - NONE.TXT\r\n"},
      {"TYPE mixed.txt", "a\nb\r\n", "", "a\nb\r\n"},
      {"ECHO x|MORE", "x\n", "", "x\r\n"},
      {"TREE T /A", "Directory PATH listing\n" + DosDir() + "\\T\nNo subfolders exist\n", "",
       "Directory PATH listing\r\n" + DosDir() + "\\T\r\nNo subfolders exist\r\n"},
  };
  for (const Case& c : cases) {
    Result r = Run(c.line);
    EXPECT_EQ(r.out, c.out) << c.line;
    EXPECT_EQ(r.err, c.err) << c.line;
    for (bool channel : {true, false}) {
      PtyResult t = RunPty({"/C", c.line}, {}, channel, false);
      EXPECT_EQ(t.screen, c.screen) << c.line << (channel ? " on the program's screen" : "");
    }
  }
  EXPECT_EQ(Run("ECHO x>out.txt").status, 0);
  EXPECT_EQ(ReadFile(P("out.txt")), "x\n");
  EXPECT_EQ(Run("DIR /W >> out.txt").status, 0);
  EXPECT_THAT(ReadFile(P("out.txt")), Not(HasSubstr("\r")));
}

}  // namespace
