// Long work shows a progress line on the terminal: it appears once the work has run for a
// second, moves, and is erased at the end, so that what stays is what the command prints
// when it is quick. Into a pipe nothing of it goes. The work is made slow from outside: a
// FIFO read slowly, a device fed slowly, or the interpreter stopped most of the time.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/dircmd_harness.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace testsupport;
using namespace std::chrono_literals;

// The progress lines a screen shows ("\r" text "\x1b[K", each rewriting the one before) and
// what is left with all of them and their erasing taken out.
struct Drawn {
  std::vector<std::string> lines;
  std::string rest;
};

Drawn TakeProgress(const std::string& screen) {
  Drawn d;
  size_t from = 0;
  for (size_t end; (end = screen.find("\x1b[K", from)) != std::string::npos; from = end + 3) {
    const size_t cr = screen.rfind('\r', end);
    EXPECT_NE(cr, std::string::npos) << "a line that does not start at its row's beginning";
    if (cr == std::string::npos || cr < from) {
      d.rest += screen.substr(from, end - from);
      continue;
    }
    d.rest += screen.substr(from, cr - from);
    if (end > cr + 1) d.lines.push_back(screen.substr(cr + 1, end - cr - 1));
  }
  d.rest += screen.substr(from);
  return d;
}

// The byte counts of lines of the form "<name>  <percent>%  <done> of <total> bytes...".
std::vector<long long> DoneCounts(const std::vector<std::string>& lines, const std::string& name,
                                  const std::string& total) {
  std::vector<long long> done;
  const std::regex form(name + " +([0-9]+)%  ([0-9,]+) of " + total + " bytes.*");
  for (const std::string& line : lines) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, form)) << line;
    if (!m.empty()) done.push_back(std::stoll(std::regex_replace(m[2].str(), std::regex(","), "")));
  }
  return done;
}

class Progress : public DircmdTest {
 protected:
  struct Shown {
    int status = -1;
    std::string screen;  // the terminal, line ends as written
    std::string piped;   // standard output when it went to a pipe
  };

  // "dircmd /C line" with the terminal as standard input and error, and as standard output
  // unless `outToPipe`. `during` runs on a thread of its own while it runs, with its process
  // id, a flag that tells when it has ended and the terminal's master side (to type on).
  using During = std::function<void(pid_t, const std::atomic<bool>&, int master)>;
  // With `stopFirst` the interpreter stops itself before it starts, and `during` begins only
  // once it has: a throttle then holds from the first instruction, however late its thread
  // runs on a busy machine.
  Shown Run(const std::string& line, bool outToPipe, const During& during = nullptr,
            bool stopFirst = false) {
    int master = -1, slave = -1;
    OpenScreenTerminal(master, slave);
    termios modes{};
    EXPECT_EQ(tcgetattr(slave, &modes), 0);
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    EXPECT_EQ(tcsetattr(slave, TCSANOW, &modes), 0);
    int out[2] = {-1, -1};
    if (outToPipe) {
      EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    }
    SpawnOptions options = Dircmd({"/C", line});
    options.terminal = slave;
    if (outToPipe) options.out = out[1];
    if (stopFirst) options.inChild = [] { return raise(SIGSTOP); };
    pid_t pid = Spawn(options);
    close(slave);
    if (stopFirst) {
      int stopped = 0;
      EXPECT_EQ(waitpid(pid, &stopped, WUNTRACED), pid);
      EXPECT_TRUE(WIFSTOPPED(stopped));
    }
    if (outToPipe) close(out[1]);
    std::atomic<bool> ended{false};
    std::thread helper([&] {
      if (during) during(pid, ended, master);
    });
    Shown s;
    // The helper may still type on the master while the output ends: Drain closes a copy.
    std::vector<std::pair<int, std::string*>> outputs = {{dup(master), &s.screen}};
    if (outToPipe) outputs.push_back({out[0], &s.piped});
    Drain(outputs);
    ended = true;
    helper.join();
    close(master);
    s.status = Reap(pid);
    return s;
  }

  // Lets `pid`, stopped, run a fiftieth of the time until it ends: a slow machine, for work
  // whose speed nothing else limits (a tree of 12,000 directories can be well under a tenth of
  // a second of work, so a larger share could end it within the second the line waits).
  static void Throttle(pid_t pid, const std::atomic<bool>& ended, int) {
    while (!ended) {
      kill(pid, SIGCONT);
      std::this_thread::sleep_for(2ms);
      kill(pid, SIGSTOP);
      std::this_thread::sleep_for(98ms);
    }
    kill(pid, SIGCONT);
  }
  Shown RunThrottled(const std::string& line) { return Run(line, false, Throttle, true); }

  // A FIFO whose reader takes `bytes` from it slowly: 64 KiB each 40 ms, about 1.6 MB a
  // second. Returns the reading end, opened before the writer comes.
  int SlowFifo(const std::string& name) {
    EXPECT_EQ(mkfifo(P(name).c_str(), 0644), 0);
    int fd = open(P(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    return fd;
  }
  static void ReadSlowly(int fd, const std::atomic<bool>& ended, std::string& got) {
    char buf[65536];
    for (bool last = false; !last;) {
      last = ended;
      if (!last) std::this_thread::sleep_for(40ms);
      for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
        got.append(buf, static_cast<size_t>(n));
        if (!last) break;
      }
    }
    close(fd);
  }
};

const std::string kCopied1 = "        1 File(s) copied\r\n";

TEST_F(Progress, SlowCopyShowsNameShareAndBytesThenErasesThem) {
  const std::string data(3 << 20, 'x');
  Write("big.dat", data);
  const int fifo = SlowFifo("slow.fifo");
  std::string got;
  Shown s = Run("COPY big.dat slow.fifo", false,
                [&](pid_t, const std::atomic<bool>& ended, int) { ReadSlowly(fifo, ended, got); });
  EXPECT_EQ(s.status, 0) << s.screen;
  EXPECT_EQ(got.size(), data.size());
  Drawn d = TakeProgress(s.screen);
  EXPECT_EQ(d.rest, kCopied1);
  ASSERT_GE(d.lines.size(), 2u) << s.screen;  // it moves
  std::vector<long long> done = DoneCounts(d.lines, "big\\.dat", "3,145,728");
  ASSERT_EQ(done.size(), d.lines.size());
  for (size_t i = 1; i < done.size(); ++i) EXPECT_GT(done[i], done[i - 1]);
  // gone before the count
  EXPECT_THAT(s.screen, ::testing::EndsWith("\r\x1b[K" + kCopied1));
}

TEST_F(Progress, AWildcardCopyTellsWhichFileOfHowMany) {
  Write("a.dat", std::string(2 << 20, 'a'));
  Write("b.dat", std::string(2 << 20, 'b'));
  const int fifo = SlowFifo("slow.fifo");
  std::string got;
  Shown s = Run("COPY *.dat slow.fifo", false,
                [&](pid_t, const std::atomic<bool>& ended, int) { ReadSlowly(fifo, ended, got); });
  EXPECT_EQ(s.status, 0) << s.screen;
  Drawn d = TakeProgress(s.screen);
  EXPECT_EQ(d.rest, "a.dat\r\nb.dat\r\n        2 File(s) copied\r\n");
  ASSERT_FALSE(d.lines.empty());
  EXPECT_THAT(d.lines.back(), HasSubstr("  file 2 of 2"));
  EXPECT_THAT(d.lines.back(), ::testing::StartsWith("b.dat "));
  DoneCounts(d.lines, "[ab]\\.dat", "2,097,152");
}

// Into a pipe the copy writes its usual lines only, and a quick copy on the terminal shows
// exactly what it always did.
TEST_F(Progress, NothingGoesIntoAPipeAndAQuickCopyShowsNone) {
  Write("big.dat", std::string(3 << 20, 'x'));
  const int fifo = SlowFifo("slow.fifo");
  std::string got;
  Shown piped =
      Run("COPY big.dat slow.fifo", true,
          [&](pid_t, const std::atomic<bool>& ended, int) { ReadSlowly(fifo, ended, got); });
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.piped, "        1 File(s) copied\n");
  EXPECT_EQ(piped.screen, "");

  Write("small.txt", "small");
  Shown quick = Run("COPY small.txt copy.txt", false);
  EXPECT_EQ(quick.status, 0);
  EXPECT_EQ(quick.screen, kCopied1);
  EXPECT_EQ(ReadFile(P("copy.txt")), "small");
}

// Ctrl+C while the line is shown ends the copy at once; the line is gone before "^C".
TEST_F(Progress, CtrlCEndsASlowCopyAndTakesTheLineAway) {
  Write("big.dat", std::string(8 << 20, 'x'));
  MakeDir("sub");
  const int fifo = SlowFifo("slow.fifo");
  std::string got;
  const auto start = std::chrono::steady_clock::now();
  // At 1.6 MB/s the copy takes five seconds; the line is up after one.
  Shown s =
      Run("COPY big.dat slow.fifo", false, [&](pid_t, const std::atomic<bool>& ended, int master) {
        std::thread reader([&] { ReadSlowly(fifo, ended, got); });
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(write(master, "\x03", 1), 1);
        reader.join();
      });
  EXPECT_EQ(s.status, 1) << s.screen;
  EXPECT_LT(got.size(), 8u << 20);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // long before the copy's end
  Drawn d = TakeProgress(s.screen);
  ASSERT_FALSE(d.lines.empty()) << s.screen;
  EXPECT_THAT(d.lines.back(), ::testing::StartsWith("big.dat "));
  EXPECT_THAT(d.rest, HasSubstr("^C\r\n"));
  EXPECT_THAT(d.rest, HasSubstr("        0 File(s) copied\r\n"));
  EXPECT_THAT(s.screen, Not(HasSubstr("big.dat ^C")));
}

// A signal that ends the interpreter while the line shows takes the line with it: the
// terminal's last row is left empty, not with a copy that seems to go on.
TEST_F(Progress, ASignalThatEndsUsTakesTheLineAway) {
  for (int sig : {SIGTERM, SIGHUP}) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Write("big.dat", std::string(8 << 20, 'x'));
    const int fifo = SlowFifo("slow.fifo");
    std::string got;
    Shown s =
        Run("COPY big.dat slow.fifo", false, [&](pid_t pid, const std::atomic<bool>& ended, int) {
          std::thread reader([&] { ReadSlowly(fifo, ended, got); });
          std::this_thread::sleep_for(1500ms);  // the line is up after one second
          kill(pid, sig);
          reader.join();
        });
    EXPECT_EQ(s.status, 128 + sig) << s.screen;
    EXPECT_LT(got.size(), 8u << 20) << sig;
    Drawn d = TakeProgress(s.screen);
    ASSERT_FALSE(d.lines.empty()) << s.screen;
    EXPECT_THAT(s.screen, ::testing::EndsWith(d.lines.back() + "\x1b[K\r\x1b[K")) << sig;
  }
}

// COPY to CON writes the text on the terminal itself, where no line may come between.
TEST_F(Progress, ACopyOntoTheScreenShowsNoLine) {
  std::string text;
  for (int i = 0; i < 600000; ++i) text += "line " + std::to_string(i) + "\n";
  Write("text.txt", text);
  const auto start = std::chrono::steady_clock::now();
  Shown s = RunThrottled("COPY text.txt CON");
  EXPECT_GT(std::chrono::steady_clock::now() - start, 1200ms) << "too quick to tell";
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.screen.find("\x1b[K"), std::string::npos);
  EXPECT_TRUE(s.screen == text + kCopied1);  // too long for a readable difference
}

TEST_F(Progress, SlowDeleteCountsTheFiles) {
  MakeDir("many");
  for (int i = 0; i < 10000; ++i) Write("many/f" + std::to_string(i) + ".tmp", "");
  Shown s = RunThrottled("DEL many\\*.tmp");
  EXPECT_EQ(s.status, 0) << s.screen;
  EXPECT_FALSE(Exists("many/f0.tmp"));
  Drawn d = TakeProgress(s.screen);
  EXPECT_EQ(d.rest, "");
  ASSERT_FALSE(d.lines.empty()) << "the delete took no second";
  const std::regex form("Deleted ([0-9,]+) of 10,000 files");
  for (const std::string& line : d.lines) EXPECT_TRUE(std::regex_match(line, form)) << line;
}

TEST_F(Progress, SlowTreeIntoAFileCountsTheDirectories) {
  for (int i = 0; i < 120; ++i) {
    for (int j = 0; j < 100; ++j) MakeDir("t/d" + std::to_string(i) + "/e" + std::to_string(j));
  }
  Shown s = RunThrottled("TREE t /A > tree.txt");
  EXPECT_EQ(s.status, 0) << s.screen;
  Drawn d = TakeProgress(s.screen);
  EXPECT_EQ(d.rest, "");
  ASSERT_FALSE(d.lines.empty()) << "the tree took no second";
  const std::regex form("[0-9,]+ directories read");
  for (const std::string& line : d.lines) EXPECT_TRUE(std::regex_match(line, form)) << line;
  EXPECT_THAT(ReadFile(P("tree.txt")), HasSubstr("\\---e99\n"));
  EXPECT_THAT(ReadFile(P("tree.txt")), Not(HasSubstr("\x1b")));
}

// TYPE from a device into a file: the bytes so far, no share of an end it does not know.
TEST_F(Progress, SlowTypeIntoAFileCountsTheBytes) {
  int source = -1, sourceSlave = -1;
  ASSERT_EQ(openpty(&source, &sourceSlave, nullptr, nullptr, nullptr), 0);
  termios modes{};
  ASSERT_EQ(tcgetattr(sourceSlave, &modes), 0);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ASSERT_EQ(tcsetattr(sourceSlave, TCSANOW, &modes), 0);
  std::string device = ttyname(sourceSlave);
  std::string typed;
  std::string dosDevice = "C:" + device;
  std::replace(dosDevice.begin(), dosDevice.end(), '/', '\\');
  Shown s = Run(
      "TYPE " + dosDevice + " > typed.txt", false, [&](pid_t, const std::atomic<bool>& ended, int) {
        for (int i = 0; i < 40 && !ended; ++i) {
          std::this_thread::sleep_for(50ms);
          const std::string line = "line " + std::to_string(i) + "\n";
          typed += line;
          EXPECT_EQ(write(source, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        }
        EXPECT_EQ(write(source, "\x04", 1), 1);  // the end of what is typed
      });
  close(source);
  close(sourceSlave);
  EXPECT_EQ(s.status, 0) << s.screen;
  EXPECT_EQ(ReadFile(P("typed.txt")), typed);
  Drawn d = TakeProgress(s.screen);
  EXPECT_EQ(d.rest, "");
  ASSERT_GE(d.lines.size(), 2u) << s.screen;
  // The name as it was typed, then the bytes.
  const std::regex bytes("[0-9,]+ bytes");
  for (const std::string& line : d.lines) {
    EXPECT_THAT(line, ::testing::StartsWith(dosDevice + "  "));
    EXPECT_TRUE(std::regex_match(line.substr(std::min(line.size(), dosDevice.size() + 2)), bytes))
        << line;
  }
}

}  // namespace
