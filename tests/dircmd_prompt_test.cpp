// The interactive prompt: a line typed one key at a time, its editing and history keys,
// its longest line, and ECHO OFF.
// The real dircmd on real files in a temporary directory.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/dircmd_harness.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace testsupport;

TEST_F(DircmdTest, InteractivePromptRunsUntilExit) {
  MakeDir("sub");
  Write("sub/inner.txt", "inner");
  PtyResult r = RunPty({}, {"CD SUB\r", "TYPE INNER.TXT\r", "EXIT\r"});
  EXPECT_EQ(r.status, 0) << r.screen;
  EXPECT_FALSE(r.starved);
  EXPECT_EQ(r.keyWaits, 3);
  EXPECT_THAT(r.screen, HasSubstr(DosDir() + ">"));
  EXPECT_THAT(r.screen, HasSubstr(DosDir() + "\\sub>"));
  EXPECT_THAT(r.screen, HasSubstr("inner"));
}

// The program that starts dircmd types one key for each key wait it is told of, so the
// prompt reads its line key by key and echoes it itself.
TEST_F(DircmdTest, InteractivePromptTakesItsLineOneKeyAtATime) {
  struct Case {
    const char* typed;   // before "EXIT\r"
    const char* echoed;  // the line as the prompt shows it
    const char* shown;   // what the line printed
    const char* absent;  // never on the screen after a line end
  } cases[] = {
      {"ECHO HI\r", ">ECHO HI\r", "\nHI\r", nullptr},
      {"ECHO HX\x7fI\r", ">ECHO HX\b \bI\r", "\nHI\r", "\nHXI"},
      {"ECHO HX\bI\r", ">ECHO HX\b \bI\r", "\nHI\r", "\nHXI"},
      {"ECHO GONE\x03"
       "ECHO KEPT\r",
       ">ECHO KEPT\r", "\nKEPT\r", "\nGONE"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> keys;
    for (const char* k = c.typed; *k; ++k) keys.emplace_back(1, *k);
    for (char k : std::string("EXIT\r")) keys.emplace_back(1, k);
    PtyResult r = RunPty({}, keys);
    EXPECT_EQ(r.status, 0) << c.typed << r.screen;
    EXPECT_FALSE(r.starved) << c.typed << r.screen;
    EXPECT_EQ(r.keyWaits, static_cast<int>(keys.size())) << c.typed << r.screen;
    EXPECT_THAT(r.screen, HasSubstr(c.echoed)) << c.typed << r.screen;
    EXPECT_THAT(r.screen, HasSubstr(c.shown)) << c.typed << r.screen;
    if (c.absent) {
      EXPECT_THAT(r.screen, Not(HasSubstr(c.absent))) << c.typed << r.screen;
    }
  }
  // Ctrl+D on an empty line ends the prompt, as the terminal's line mode would.
  PtyResult ended = RunPty({}, {"\x04"});
  EXPECT_EQ(ended.status, 0) << ended.screen;
  EXPECT_FALSE(ended.starved) << ended.screen;
}

// The keys of a terminal at the prompt, each typed when dircmd waits for one. After them
// come Enter and EXIT; `shown` are the lines the edited commands printed, in order.
struct PromptCase {
  std::vector<std::string> keys;
  std::vector<std::string> shown;
};

class DircmdPromptTest : public DircmdTest {
 protected:
  void Check(const std::vector<PromptCase>& cases) {
    for (const PromptCase& c : cases) {
      std::vector<std::string> keys = c.keys;
      keys.push_back("\r");
      keys.push_back("EXIT\r");
      std::string what;
      for (const std::string& k : c.keys) what += "[" + k.substr(k[0] == '\x1b') + "]";
      PtyResult r = RunPty({}, keys);
      EXPECT_EQ(r.status, 0) << what << r.screen;
      EXPECT_FALSE(r.starved) << what << r.screen;
      size_t at = 0;
      for (const std::string& line : c.shown) {
        at = r.screen.find("\n" + line + "\r", at);
        ASSERT_NE(at, std::string::npos) << what << ": no line " << line << "\n" << r.screen;
        ++at;
      }
      // Nothing of a key's sequence ever lands on the screen (where the prompt's random
      // directory name does not count).
      std::string typed = r.screen;
      for (size_t p = typed.find(DosDir()); p != std::string::npos; p = typed.find(DosDir())) {
        typed.erase(p, DosDir().size());
      }
      for (const std::string& k : c.keys) {
        if (k[0] == '\x1b' && k.size() > 2) {
          EXPECT_THAT(typed, Not(HasSubstr(k.substr(1)))) << what << r.screen;
        }
      }
    }
  }
};

TEST_F(DircmdPromptTest, EditingKeysMoveAndChangeTheLine) {
  Check({
      {{"ECHO HLLO", kLeft, kLeft, kLeft, "E"}, {"HELLO"}},
      {{"ECHO AC", kLeft, "B", "\x1b[F", "D"}, {"ABCD"}},     // End
      {{"CHO X", "\x1b[H", "E"}, {"X"}},                      // Home
      {{"CHO X", "\x1b[1~", "E", "\x1b[4~", "Y"}, {"XY"}},    // tmux's Home, End
      {{"ECHO AC", "\x1bOD", "B", "\x1bOC", "D"}, {"ABCD"}},  // application mode
      {{"ECHO ABC", "\x1b[H", kRight, kRight, kRight, kRight, kRight, "\x1b[3~"}, {"BC"}},
      {{"ECHO AXB", kLeft, "\x7f"}, {"AB"}},                   // Backspace
      {{"ECHO AB", "\x1b[3~", kRight, kRight, "C"}, {"ABC"}},  // nothing to delete
      {{"ECHO \xc3\xa9t\xc3\xa9", kLeft, kLeft, "X", "\x1b[3~"}, {"\xc3\xa9X\xc3\xa9"}},
      {{"ECHO \xe9", "x"}, {"\xe9x"}},  // a byte that starts no UTF-8 character
      // Characters of two, three and four bytes, typed and erased whole.
      {{"ECHO x\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e", "\x7f", "\x7f", "y"}, {"x\xc3\xa9y"}},
      {{"ECHO \xe2\x82\xac", kLeft, "\xf0\x9d\x84\x9e", "\x7f", "\xc3\xa9"},
       {"\xc3\xa9\xe2\x82\xac"}},
      {{"ECHO GONE", "\x1b", "ECHO KEPT"}, {"KEPT"}},  // a lone Escape
      // Keys the line has no use for, Alt with a letter and a terminal's report are dropped.
      {{"ECHO A", "\x1b[5~", "\x1b[15~", "\x1bx", "\x1b[12;3R", "\x1b[1;5P", "B"}, {"AB"}},
  });
}

TEST_F(DircmdPromptTest, UpDownAndF3BringBackTheLinesOfTheSession) {
  Check({
      {{"ECHO ONE\r", "ECHO TWO\r", kUp, kUp}, {"ONE", "TWO", "ONE"}},
      {{"ECHO ONE\r", "ECHO TWO\r", kUp, kUp, kDown}, {"ONE", "TWO", "TWO"}},
      {{"ECHO ONE\r", kUp, kUp, kUp}, {"ONE", "ONE"}},                  // no older line: it stays
      {{"ECHO ONE\r", "ECHO DRAFT", kUp, kDown}, {"ONE", "DRAFT"}},     // back to what was typed
      {{"ECHO ONE\r", "ECHO X", kUp, kLeft, "\x7f"}, {"ONE", "OE"}},    // a recalled line is edited
      {{"ECHO THREE\r", "\x1bOR"}, {"THREE", "THREE"}},                 // F3
      {{"ECHO ABCDEF\r", "ECHO X", "\x1b[13~"}, {"ABCDEF", "XBCDEF"}},  // from the cursor's column
      {{"\x1bOR", "ECHO NONE"}, {"NONE"}},                              // no last line yet
  });
}

// A line as long as a megabyte typed (or pasted) at once: it takes what one argument of a
// command line can hold, each key after that is refused with a beep, and the time it takes
// grows with its length only (a slower editor makes the harness see a hang).
TEST_F(DircmdTest, APromptLineStopsAtTheLongestCommandLine) {
  constexpr size_t kTyped = 1 << 20, kLongest = 128 * 1024 - 1;
  const std::string input = "ECHO " + std::string(kTyped, 'x') + "\rECHO after\rEXIT\r";
  int master = -1, slave = -1, chan[2];
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(pipe2(chan, O_CLOEXEC), 0);
  pid_t pid = StartOnTerminal(slave, chan[1], {});
  close(slave);
  close(chan[1]);
  ASSERT_EQ(fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK), 0);
  std::string screen;
  size_t sent = 0;
  bool waits = false;  // for keys: the terminal's own line mode before that keeps 4 KB only
  for (;;) {
    const bool typing = waits && sent < input.size();
    pollfd p[2] = {{master, static_cast<short>(POLLIN | (typing ? POLLOUT : 0)), 0},
                   {chan[0], POLLIN, 0}};
    if (poll(p, 2, 20000) <= 0) {
      ADD_FAILURE() << "dircmd hangs after " << sent << " bytes typed";
      kill(pid, SIGKILL);
      break;
    }
    char buf[65536];
    if (p[1].revents & (POLLIN | POLLHUP)) {
      if (read(chan[0], buf, sizeof buf) > 0) {
        waits = true;
      } else {
        close(chan[0]);
        chan[0] = -1;  // no longer polled
      }
    }
    if (p[0].revents & POLLOUT) {
      const ssize_t n =
          write(master, input.data() + sent, std::min<size_t>(4096, input.size() - sent));
      if (n > 0) sent += static_cast<size_t>(n);
    }
    if (p[0].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0 && errno != EAGAIN) break;
      if (n > 0) screen.append(buf, static_cast<size_t>(n));
    }
  }
  if (chan[0] >= 0) close(chan[0]);
  close(master);
  EXPECT_EQ(Reap(pid), 0);
  const std::string shown = "\n" + std::string(kLongest - 5, 'x') + "\r";
  EXPECT_NE(screen.find(shown), std::string::npos) << "the line as ECHO shows it";
  EXPECT_EQ(screen.find("x" + shown), std::string::npos) << "a longer line";
  EXPECT_EQ(static_cast<size_t>(std::count(screen.begin(), screen.end(), '\a')),
            5 + kTyped - kLongest);
  EXPECT_THAT(screen, HasSubstr("\nafter\r"));
}

TEST_F(DircmdTest, EchoOffHidesThePromptUntilEchoOn) {
  PtyResult r = RunPty({}, {"ECHO OFF\r", "ECHO\r", "ECHO ON\r", "ECHO\r", "EXIT\r"});
  EXPECT_EQ(r.status, 0) << r.screen;
  EXPECT_FALSE(r.starved) << r.screen;
  const std::string prompt = DosDir() + ">";
  size_t prompts = 0;
  for (size_t at = r.screen.find(prompt); at != std::string::npos;
       at = r.screen.find(prompt, at + 1)) {
    ++prompts;
  }
  EXPECT_EQ(prompts, 3u) << r.screen;  // before ECHO OFF, and after ECHO ON twice
  size_t off = r.screen.find("\nECHO is off\r");
  size_t on = r.screen.find("\nECHO is on\r");
  ASSERT_NE(off, std::string::npos) << r.screen;
  ASSERT_NE(on, std::string::npos) << r.screen;
  EXPECT_LT(off, on);
  EXPECT_THAT(r.screen, HasSubstr("\nECHO ON\r"));  // typed, no prompt
  EXPECT_THAT(r.screen, Not(HasSubstr(prompt + "ECHO ON")));
  EXPECT_THAT(r.screen, HasSubstr(prompt + "EXIT"));

  Result once = Run("ECHO OFF");
  EXPECT_EQ(once.status, 0);
  EXPECT_EQ(once.out, "");
  EXPECT_EQ(Run("ECHO.OFF").out, "OFF\n");  // a dot makes it text
}

}  // namespace
