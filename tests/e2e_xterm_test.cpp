// dirmgr in mode 9 in a terminal with sixel graphics: xterm as a VT340 under Xvfb. The
// screenshots (Xvfb's frame buffer file) must show the same pictures as dirmgr-script's
// PNGs of the same screens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/headless/screen.h"
#include "tests/x11_harness.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using harness::ReadFile;
using harness::WriteFile;

constexpr auto kPatience = 60s;  // for a screen to appear; not a measurement

// The share of the terminal's picture (the top of a screen `fullHeight` pixels high) that
// shows the reference, scaled as dirmgr scales it (nearest pixel), allowing for the
// rounding of sixel colours to percentages.
double Match(const host::Image& shot, const host::Image& ref, int fullHeight) {
  int same = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const host::Rgb a = shot.at(x, y);
      const host::Rgb b = ref.at(x * ref.width / shot.width, y * ref.height / fullHeight);
      same += std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
    }
  }
  return static_cast<double>(same) / (shot.width * shot.height);
}

class DirmgrInXterm : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x11::OnPath("Xvfb") || !x11::OnPath("xterm")) GTEST_SKIP() << "needs Xvfb and xterm";
    char name[] = "/tmp/dirmgr-xterm-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    fs::create_directories(dir_ / "run");
    fs::create_directories(dir_ / "ref");
    fs::create_directories(dir_ / "fb");
    for (const fs::path& d : {dir_ / "run", dir_ / "ref"}) {
      WriteFile(d / "CONFIG.DTA", "9\r\n");
      WriteFile(d / "ASPMSG.HLP", "FIRST NOTICE: SHAREWARE\r\nTRY IT, PASS IT ON.\r\n");
      WriteFile(d / "WTY.HLP", "SECOND NOTICE: NO WARRANTY\r\n");
      WriteFile(d / "SWR.HLP", "THIRD NOTICE: REGISTER\r\n");
    }
  }
  void TearDown() override {
    x11::Stop(xterm_);
    if (fs::exists(dir_ / "dirmgr.pid")) {
      // Its terminal is gone: it restores and leaves by itself; make sure it did.
      const pid_t pid = std::atoi(ReadFile(dir_ / "dirmgr.pid").c_str());
      for (int i = 0; i < 150 && pid > 0 && kill(pid, 0) == 0; ++i)
        std::this_thread::sleep_for(20ms);
      if (pid > 0 && kill(pid, 0) == 0) {
        ADD_FAILURE() << "dirmgr did not end when its terminal went away";
        kill(pid, SIGKILL);
      }
    }
    x11::Stop(xvfb_);
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  fs::path dir_;
  pid_t xvfb_ = -1;
  pid_t xterm_ = -1;
};

TEST_F(DirmgrInXterm, Mode9ScreensMatchTheScriptPictures) {
  // The reference pictures: each notice and the menu, as dirmgr-script draws them.
  const std::vector<host::Image> refs =
      x11::ScriptPictures(dir_ / "ref", {"notice1", "notice2", "notice3", "menu"});
  ASSERT_EQ(refs.size(), 4u);
  for (const host::Image& ref : refs) {
    ASSERT_EQ(ref.width, 640);
    ASSERT_EQ(ref.height, 350);
  }

  const x11::Xvfb x = x11::StartXvfb(dir_ / "fb", dir_ / "xvfb.log", "800x600x24");
  xvfb_ = x.pid;
  ASSERT_FALSE(x.display.empty()) << "Xvfb did not start: " << ReadFile(dir_ / "xvfb.log");

  const std::string command =
      "echo $$ > ../dirmgr.pid; tty > ../tty; COMSPEC=" + std::string(DIRCMD_PATH) + " exec " +
      DIRMGR_PATH;
  xterm_ = x11::Spawn({"xterm", "-display", x.display, "-ti", "vt340", "-geometry", "80x25+0+0",
                       "-bw", "0", "-b", "0", "-e", "sh", "-c", command},
                      dir_ / "run", dir_ / "xterm.log");

  // The terminal's pseudo-terminal: its size in pixels gives the cell, and keys are typed
  // into it as if at xterm's keyboard.
  const auto end = std::chrono::steady_clock::now() + kPatience;
  bool ended = false;
  while (ReadFile(dir_ / "tty").empty() && !(ended = x11::Ended(xterm_)) &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(20ms);
  }
  if (ended) xterm_ = -1;
  std::string ttyName = ReadFile(dir_ / "tty");
  ASSERT_FALSE(ttyName.empty()) << (ended ? "xterm ended" : "xterm did not start")
                                << "; it wrote: " << ReadFile(dir_ / "xterm.log")
                                << "; Xvfb wrote: " << ReadFile(dir_ / "xvfb.log");
  ttyName.pop_back();
  const int tty = open(ttyName.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(tty, 0);
  winsize ws{};
  ASSERT_EQ(ioctl(tty, TIOCGWINSZ, &ws), 0);
  ASSERT_EQ(ws.ws_col, 80);
  ASSERT_EQ(ws.ws_row, 25);
  ASSERT_GT(ws.ws_xpixel, 0) << "xterm gave no pixel size";
  const int width = ws.ws_xpixel / 80 * 80;
  const int height = ws.ws_ypixel / 25 * 25;
  // xterm paints sixels only down to a band short of the bottom: the last text row is
  // left out of the comparison.
  const int compared = height / 25 * 24;

  for (std::size_t stage = 0; stage < refs.size(); ++stage) {
    double best = 0;
    const auto stageEnd = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < stageEnd) {
      if (std::optional<host::Image> shot =
              x11::ReadXwd(dir_ / "fb" / "Xvfb_screen0", width, compared)) {
        // The notices differ in a few text rows only: the screen must also be closer to its
        // own picture than to any other, so the previous screen cannot pass for the next.
        const double own = Match(*shot, refs[stage], height);
        bool closest = true;
        for (std::size_t other = 0; other < refs.size() && closest; ++other) {
          closest = other == stage || Match(*shot, refs[other], height) < own;
        }
        if (closest) best = std::max(best, own);
        if (best > 0.995) break;
      }
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_GT(best, 0.995) << "screen " << stage << " never matched; best " << best;
    if (best <= 0.995) break;
    if (stage + 1 < refs.size()) {
      const char key = 'x';
      if (ioctl(tty, TIOCSTI, &key) != 0) {
        close(tty);
        GTEST_SKIP() << "keys cannot be typed into the terminal here (TIOCSTI refused)";
      }
    }
  }
  close(tty);
}

}  // namespace
