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

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kPatience = 60s;  // for a screen to appear; not a measurement

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

pid_t Spawn(const std::vector<std::string>& argv, const fs::path& dir, int keepFd = -1) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    for (int fd = 3; fd < 256; ++fd) {
      if (fd != keepFd) close(fd);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(20ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A screenshot from Xvfb's frame buffer file (XWD format).
std::optional<host::Image> ReadXwd(const fs::path& path, int width, int height) {
  const std::string data = ReadFile(path);
  if (data.size() < 100) return std::nullopt;
  auto be32 = [&](std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
  };
  const uint32_t headerSize = be32(0), byteOrder = be32(28), bitsPerPixel = be32(44);
  const uint32_t bytesPerLine = be32(48), redMask = be32(56), greenMask = be32(60),
                 blueMask = be32(64), colours = be32(76);
  if (bitsPerPixel != 32) return std::nullopt;
  const std::size_t start = headerSize + colours * 12;
  if (data.size() < start + static_cast<std::size_t>(height) * bytesPerLine) return std::nullopt;
  auto channel = [](uint32_t v, uint32_t mask) {
    while (mask && !(mask & 1)) v >>= 1, mask >>= 1;
    return static_cast<uint8_t>(v & mask);
  };
  host::Image image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto* p =
          reinterpret_cast<const unsigned char*>(data.data() + start + y * bytesPerLine + x * 4);
      const uint32_t v = byteOrder == 0
                             ? (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24)
                             : (static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
      image.pixels.push_back(
          host::Rgb{channel(v, redMask), channel(v, greenMask), channel(v, blueMask)});
    }
  }
  return image;
}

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
    if (!OnPath("Xvfb") || !OnPath("xterm")) GTEST_SKIP() << "needs Xvfb and xterm";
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
    Stop(xterm_);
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
    Stop(xvfb_);
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  fs::path dir_;
  pid_t xvfb_ = -1;
  pid_t xterm_ = -1;
};

TEST_F(DirmgrInXterm, Mode9ScreensMatchTheScriptPictures) {
  // The reference pictures: each notice and the menu, as dirmgr-script draws them.
  WriteFile(dir_ / "ref" / "keys", "{SNAP notice1}x{SNAP notice2}x{SNAP notice3}x{SNAP menu}");
  const std::string script = std::string("cd ") + (dir_ / "ref").string() +
                             " && COMSPEC=" + DIRCMD_PATH + " " + DIRMGR_SCRIPT_PATH +
                             " --keys keys > out.txt";
  ASSERT_EQ(std::system(script.c_str()), 0);
  std::vector<host::Image> refs;
  for (const char* snap : {"notice1", "notice2", "notice3", "menu"}) {
    std::optional<host::Image> ref =
        host::ReadPng((dir_ / "ref" / (std::string(snap) + ".png")).string());
    ASSERT_TRUE(ref) << snap;
    ASSERT_EQ(ref->width, 640);
    ASSERT_EQ(ref->height, 350);
    refs.push_back(std::move(*ref));
  }

  int displayPipe[2];
  ASSERT_EQ(pipe(displayPipe), 0);
  xvfb_ =
      Spawn({"Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-fbdir", (dir_ / "fb").string(),
             "-screen", "0", "800x600x24", "-nolisten", "tcp", "-nocursor"},
            dir_, displayPipe[1]);
  close(displayPipe[1]);
  char number[16] = {};
  const ssize_t got = read(displayPipe[0], number, sizeof number - 1);
  close(displayPipe[0]);
  ASSERT_GT(got, 0) << "Xvfb did not start";
  const std::string display = ':' + std::string(number, static_cast<std::size_t>(got - 1));

  const std::string command =
      "echo $$ > ../dirmgr.pid; tty > ../tty; COMSPEC=" + std::string(DIRCMD_PATH) + " exec " +
      DIRMGR_PATH;
  xterm_ = Spawn({"xterm", "-display", display, "-ti", "vt340", "-geometry", "80x25+0+0", "-bw",
                  "0", "-b", "0", "-e", "sh", "-c", command},
                 dir_ / "run");

  // The terminal's pseudo-terminal: its size in pixels gives the cell, and keys are typed
  // into it as if at xterm's keyboard.
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (ReadFile(dir_ / "tty").empty() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(20ms);
  }
  std::string ttyName = ReadFile(dir_ / "tty");
  ASSERT_FALSE(ttyName.empty()) << "xterm did not start";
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
              ReadXwd(dir_ / "fb" / "Xvfb_screen0", width, compared)) {
        best = std::max(best, Match(*shot, refs[stage], height));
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
