// dirmgr on a pseudo-terminal under different TERM values: what it sends to each kind of
// terminal, byte for byte, up to its first screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_screen.h"

namespace {

namespace fs = std::filesystem;
using testsupport::WriteFile;
using namespace std::chrono_literals;

constexpr std::string_view kKittyQuery = "\x1b_Gi=31,";
constexpr std::string_view kKittyThroughTmux = "\x1bPtmux;\x1b\x1b_Gi=31,";
constexpr std::string_view kDeviceAttributes = "\x1b[c";

// Everything dirmgr wrote from its start to its first notice. A device attributes query is
// answered as a VT220 without pictures would, so that no case waits for the query's end.
std::string FirstScreen(const fs::path& dir, const std::vector<std::string>& environment) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1, slave = -1;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  testsupport::SpawnOptions options;
  options.argv = {DIRMGR_PATH};
  options.env = {"PATH=/usr/bin:/bin", "HOME=" + dir.string(),
                 std::string("COMSPEC=") + DIRCMD_PATH};
  options.env->insert(options.env->end(), environment.begin(), environment.end());
  options.workDir = dir;
  options.terminal = slave;
  const pid_t pid = testsupport::Spawn(options);
  close(slave);
  std::string out;
  testsupport::PrintedText printed;  // the notice's line may come in two frames
  auto noticeShown = [&] {
    return printed.withoutBlanks().find("FIRSTNOTICE") != std::string::npos;
  };
  bool answered = false;
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (!noticeShown() && std::chrono::steady_clock::now() < end) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    printed.feed({buf, static_cast<std::size_t>(n)});
    if (!answered && out.find(kDeviceAttributes) != std::string::npos) {
      answered = true;
      EXPECT_EQ(write(master, "\x1b[?62;1;6c", 10), 10);
    }
  }
  EXPECT_TRUE(noticeShown()) << "the characters shown: " << printed.text();
  kill(pid, SIGTERM);
  // Drained to the end, so the terminal is given back before the pty goes.
  for (char buf[4096]; read(master, buf, sizeof buf) > 0;) {
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  return out;
}

enum class Colours { None, Sixteen, Direct };

// The colours the output sets: none (only bold, blink and reverse), the 16 of SGR 30-37,
// 40-47, 90-97 and 100-107, or 24-bit ones.
Colours ColoursSent(const std::string& out) {
  Colours seen = Colours::None;
  static const std::regex kSgr("\x1b\\[([0-9;]*)m");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), kSgr); it != std::sregex_iterator();
       ++it) {
    const std::string params = (*it)[1];
    if (params.find("38;2;") != std::string::npos) return Colours::Direct;
    std::size_t at = 0;
    while (at <= params.size()) {
      const std::size_t semi = std::min(params.find(';', at), params.size());
      const int n = semi > at ? std::stoi(params.substr(at, semi - at)) : 0;
      if ((n >= 30 && n <= 49) || (n >= 90 && n <= 107)) seen = Colours::Sixteen;
      at = semi + 1;
    }
  }
  return seen;
}

enum class Kitty { NotAsked, Asked, ThroughTmux };

struct TermCase {
  std::vector<std::string> environment;
  Colours colours;
  bool asked;   // the device attributes query was sent
  Kitty kitty;  // how the kitty graphics query was sent
};

void PrintTo(const TermCase& c, std::ostream* os) {
  for (const std::string& e : c.environment) *os << e << ' ';
}

class DirmgrOnATerminal : public ::testing::TestWithParam<TermCase> {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "CONFIG.DTA", "0\r\n");  // the display question answered
    WriteFile(dir_ / "ASPMSG.HLP", "FIRST NOTICE: SHAREWARE\r\n");
    WriteFile(dir_ / "WTY.HLP", "SECOND NOTICE: NO WARRANTY\r\n");
    WriteFile(dir_ / "SWR.HLP", "THIRD NOTICE: REGISTER\r\n");
  }
  testsupport::TempDir tmp_{"dirmgr-terminfo"};
  const fs::path dir_ = tmp_.path();
};

TEST_P(DirmgrOnATerminal, SendsWhatThisKindOfTerminalTakes) {
  const TermCase& c = GetParam();
  const std::string out = FirstScreen(dir_, c.environment);
  EXPECT_EQ(ColoursSent(out), c.colours);
  EXPECT_EQ(out.find(kDeviceAttributes) != std::string::npos, c.asked);
  EXPECT_EQ(out.find("\x1b[16t") != std::string::npos, c.asked);
  // Bare: not within the passthrough, where its escape is doubled.
  bool plain = false;
  for (std::size_t at = out.find(kKittyQuery); at != std::string::npos;
       at = out.find(kKittyQuery, at + 1)) {
    plain = plain || at == 0 || out[at - 1] != '\x1b';
  }
  const bool wrapped = out.find(kKittyThroughTmux) != std::string::npos;
  switch (c.kitty) {
    case Kitty::NotAsked:
      EXPECT_FALSE(plain || wrapped);
      break;
    case Kitty::Asked:
      EXPECT_TRUE(plain && !wrapped);
      break;
    case Kitty::ThroughTmux:
      // Never bare, where tmux would take it as the pane's title.
      EXPECT_TRUE(wrapped && !plain);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terms, DirmgrOnATerminal,
    ::testing::Values(
        // Hardware terminals without colours: reverse video and bold only, and no query they
        // cannot answer.
        TermCase{{"TERM=vt100"}, Colours::None, false, Kitty::NotAsked},
        TermCase{{"TERM=vt220"}, Colours::None, false, Kitty::NotAsked},
        TermCase{{"TERM=vt220", "COLORTERM=truecolor"}, Colours::None, false, Kitty::NotAsked},
        // The Linux console: 16 colours, even where the environment claims more.
        TermCase{{"TERM=linux"}, Colours::Sixteen, false, Kitty::NotAsked},
        TermCase{{"TERM=linux", "COLORTERM=truecolor"}, Colours::Sixteen, false, Kitty::NotAsked},
        // Terminal emulators: asked as before.
        TermCase{{"TERM=xterm-256color"}, Colours::Sixteen, true, Kitty::Asked},
        TermCase{
            {"TERM=xterm-256color", "COLORTERM=truecolor"}, Colours::Direct, true, Kitty::Asked},
        TermCase{{"TERM=xterm-direct"}, Colours::Direct, true, Kitty::Asked},
        TermCase{{"TERM=xterm-256color", "NO_COLOR=1"}, Colours::None, true, Kitty::Asked},
        // No entry in the database: taken as the environment says.
        TermCase{{"TERM=no-such-terminal"}, Colours::Sixteen, true, Kitty::Asked},
        // tmux and screen take the kitty query as a title.
        TermCase{{"TERM=tmux-256color"}, Colours::Sixteen, true, Kitty::ThroughTmux},
        TermCase{{"TERM=screen-256color", "TMUX=/tmp/tmux-0/default,1,0"},
                 Colours::Sixteen,
                 true,
                 Kitty::ThroughTmux},
        TermCase{{"TERM=screen"}, Colours::Sixteen, true, Kitty::NotAsked}),
    [](const ::testing::TestParamInfo<TermCase>& param) {
      std::string name;
      for (const std::string& e : param.param.environment) {
        for (char ch : e.substr(e.find('=') + 1)) name += std::isalnum(ch) ? ch : '_';
        name += '_';
      }
      return name + std::to_string(param.index);
    });

}  // namespace
