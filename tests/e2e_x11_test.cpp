// dirmgr in mode 9 in real X terminals under Xvfb: xterm as a VT340 and mlterm with sixel
// graphics, kitty with its graphics protocol (OpenGL in software); and in xterm.js with its
// image add-on, in headless Chromium. Keys are typed into the
// window (xdotool); the screenshots (Xvfb's frame buffer file) must show the same pictures
// as dirmgr-script's PNGs of the same screens, scaled to the terminal's cells.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frontends/headless/screen.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_harness.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::Eventually;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr auto kPatience = 60s;  // for a screen to appear; not a measurement

// How a screenshot is held against the reference picture.
enum class Rule {
  // dirmgr scales the picture to the cells itself (nearest pixel) and sends it as sixels:
  // each pixel is the reference's, within 3 per channel for the rounding of sixel colours
  // to percentages; 99.5% of the pixels must be.
  Nearest,
  // The terminal scales the picture itself and may filter it, so a pixel on an edge can be
  // a blend of its neighbours: each channel must lie within the range (widened by 3) of
  // the reference pixels in the 3x3 block around the one it scales to; 99.9% must.
  Blended,
};

struct Terminal {
  const char* name;
  const char* program;  // skipped where it is not installed
  // xterm.js in headless Chromium rather than a window under Xvfb: `argv` is unused, the
  // page runs the command on a pseudo-terminal of its own (tests/xtermjs/drive.mjs).
  bool browser;
  // The terminal's command line, running `command` in an 80x25 window at the top left.
  std::vector<std::string> (*argv)(const std::string& command);
  std::vector<std::string> env;
  Rule rule;
  int rowsCompared;  // from the top
};

const Terminal kTerminals[] = {
    {"xterm",
     "xterm",
     false,
     [](const std::string& command) -> std::vector<std::string> {
       return {"xterm", "-ti", "vt340", "-geometry", "80x25+0+0", "-bw",  "0",
               "-b",    "0",   "-e",    "sh",        "-c",        command};
     },
     {},
     Rule::Nearest,
     // xterm paints sixels only down to a band short of the bottom.
     24},
    // Named as a plain xterm, and without kitty's own variables: the graphics protocol must
    // be chosen because kitty answers the query, not because of a name. With no input delay
    // kitty parses each read at once, so a frame reaches it in pieces split anywhere, as
    // on a busy machine or a slow link.
    {"kitty",
     "kitty",
     false,
     [](const std::string& command) -> std::vector<std::string> {
       return {"kitty",
               "--config",
               "NONE",
               "-o",
               "term=xterm-256color",
               "-o",
               "initial_window_width=80c",
               "-o",
               "initial_window_height=25c",
               "-o",
               "remember_window_size=no",
               "-o",
               "window_padding_width=0",
               "-o",
               "cursor_blink_interval=0",
               "-o",
               "input_delay=0",
               "-e",
               "env",
               "-u",
               "KITTY_WINDOW_ID",
               "-u",
               "KITTY_PID",
               "-u",
               "KITTY_PUBLIC_KEY",
               "sh",
               "-c",
               command};
     },
     {"LIBGL_ALWAYS_SOFTWARE=1"},
     Rule::Blended,
     25},
    // Sixel as in xterm, but mlterm clears what an empty band of a picture covers: typing a
    // key at the menu changes only its bottom rows, which must not wipe the rows above.
    {"mlterm",
     "mlterm",
     false,
     [](const std::string& command) -> std::vector<std::string> {
       return {"mlterm",
               "-g",
               "80x25+0+0",
               "--sb=false",
               "--border=0",
               "-M",
               "none",
               "--restart=false",
               "--logmsg=false",
               "--blink=false",
               "-e",
               "sh",
               "-c",
               command};
     },
     {},
     Rule::Nearest,
     25},
    // The terminal of VS Code and of terminals in a browser, its image add-on showing sixel.
    {"xtermjs", "chromium", true, nullptr, {}, Rule::Nearest, 25},
};

// The driver of xterm.js in headless Chromium: one request a line on its standard input,
// one answer a line on its standard output.
class BrowserTerminal {
 public:
  BrowserTerminal(const std::string& command, const fs::path& dir, const fs::path& log,
                  bool images = true) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    testsupport::SpawnOptions options;
    options.argv = {"node", std::string(SOURCE_DIR) + "/tests/xtermjs/drive.mjs"};
    if (!images) options.argv.push_back("--no-images");
    options.argv.insert(options.argv.end(), {"sh", "-c", command});
    options.workDir = dir;
    options.in = in[0];
    options.out = out[1];
    options.err = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    pid_ = options.err >= 0 ? testsupport::Spawn(options) : -1;
    if (options.err >= 0) close(options.err);
    close(in[0]);
    close(out[1]);
    requests_ = in[1];
    answers_ = fdopen(out[0], "r");
  }
  ~BrowserTerminal() {
    if (requests_ >= 0) {
      request("quit");
      close(requests_);
    }
    if (answers_) fclose(answers_);
    testsupport::StopChild(pid_);
  }
  // The first answer: "ready WIDTH HEIGHT".
  std::string ready() { return answer(); }
  bool request(const std::string& line) {
    const std::string text = line + "\n";
    return write(requests_, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
           answer() == "ok";
  }
  // The screen's characters as UTF-8, rows ended by line feeds.
  std::string text() {
    if (write(requests_, "text\n", 5) != 5) return "";
    const std::string line = answer();
    if (!line.starts_with("ok ")) return "";
    std::string out;
    for (std::size_t i = 3; i < line.size(); ++i) {
      if (line[i] == '%' && i + 2 < line.size()) {
        out += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += line[i];
      }
    }
    return out;
  }

 private:
  std::string answer() {
    std::string line;
    if (answers_ == nullptr) return line;
    for (int c; (c = std::fgetc(answers_)) != EOF && c != '\n';) line += static_cast<char>(c);
    return line;
  }

  pid_t pid_ = -1;
  int requests_ = -1;
  std::FILE* answers_ = nullptr;
};

void PrintTo(const Terminal& t, std::ostream* out) {
  *out << t.name;
}

// The share of `shot` (the top of a screen `fullHeight` pixels high) that shows `ref`.
double Match(const host::Image& shot, const host::Image& ref, int fullHeight, Rule rule) {
  int same = 0;
  for (int y = 0; y < shot.height; ++y) {
    const int ry = y * ref.height / fullHeight;
    for (int x = 0; x < shot.width; ++x) {
      const host::Rgb a = shot.at(x, y);
      const int rx = x * ref.width / shot.width;
      if (rule == Rule::Nearest) {
        const host::Rgb b = ref.at(rx, ry);
        same += std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
        continue;
      }
      host::Rgb low{255, 255, 255}, high{0, 0, 0};
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const host::Rgb b =
              ref.at(std::clamp(rx + dx, 0, ref.width - 1), std::clamp(ry + dy, 0, ref.height - 1));
          low = {std::min(low.r, b.r), std::min(low.g, b.g), std::min(low.b, b.b)};
          high = {std::max(high.r, b.r), std::max(high.g, b.g), std::max(high.b, b.b)};
        }
      }
      auto within = [](int v, int lo, int hi) { return v >= lo - 3 && v <= hi + 3; };
      same +=
          within(a.r, low.r, high.r) && within(a.g, low.g, high.g) && within(a.b, low.b, high.b);
    }
  }
  return static_cast<double>(same) / (shot.width * shot.height);
}

double Needed(Rule rule) {
  return rule == Rule::Nearest ? 0.995 : 0.999;
}

class DirmgrInX : public ::testing::TestWithParam<Terminal> {
 protected:
  void SetUp() override {
    const std::vector<const char*> needed =
        GetParam().browser ? std::vector<const char*>{"node", "python3", GetParam().program}
                           : std::vector<const char*>{"Xvfb", "xdotool", GetParam().program};
    for (const char* program : needed) {
      if (!testsupport::OnPath(program)) GTEST_SKIP() << "needs " << program;
    }
    if (GetParam().browser) {
      ASSERT_TRUE(fs::exists(fs::path(SOURCE_DIR) / "tests/xtermjs/node_modules/@xterm/xterm"))
          << "xterm.js is not installed: scripts/setup.sh installs it";
    }
    for (const char* sub : {"run", "ref", "fb", "home"}) fs::create_directories(dir_ / sub);
    for (const fs::path& d : {dir_ / "run", dir_ / "ref"}) {
      WriteFile(d / "CONFIG.DTA", "9\r\n");
      WriteFile(d / "ASPMSG.HLP", "FIRST NOTICE: SHAREWARE\r\nTRY IT, PASS IT ON.\r\n");
      WriteFile(d / "WTY.HLP", "SECOND NOTICE: NO WARRANTY\r\n");
      WriteFile(d / "SWR.HLP", "THIRD NOTICE: REGISTER\r\n");
    }
  }
  void TearDown() override {
    testsupport::StopChild(terminal_);
    if (fs::exists(dir_ / "dirmgr.pid")) {
      // Its terminal is gone: it restores and leaves by itself; make sure it did.
      const pid_t pid = std::atoi(ReadFile(dir_ / "dirmgr.pid").c_str());
      Eventually([&] { return pid <= 0 || kill(pid, 0) != 0; }, 3s);
      if (pid > 0 && kill(pid, 0) == 0) {
        ADD_FAILURE() << "dirmgr did not end when its terminal went away";
        kill(pid, SIGKILL);
      }
    }
    testsupport::StopChild(xvfb_);
  }

  // The top left `width` x `height` of the page's screen.
  std::optional<host::Image> BrowserShot(BrowserTerminal& browser, int width, int height) {
    const fs::path file = dir_ / "shot.png";
    if (!browser.request("shot " + file.string())) return std::nullopt;
    const std::optional<host::Image> page = host::ReadPng(file.string());
    if (!page || page->width < width || page->height < height) return std::nullopt;
    host::Image top{width, height, {}};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) top.pixels.push_back(page->at(x, y));
    }
    return top;
  }

  std::string Logs() const {
    return "\nthe terminal wrote: " + ReadFile(dir_ / "terminal.log") +
           "\nXvfb wrote: " + ReadFile(dir_ / "xvfb.log");
  }

  testsupport::TempDir tmp_{"dirmgr-x11"};
  const fs::path dir_ = tmp_.path();
  pid_t xvfb_ = -1;
  pid_t terminal_ = -1;
};

TEST_P(DirmgrInX, Mode9ScreensMatchTheScriptPictures) {
  const Terminal& t = GetParam();
  // The reference pictures: each notice, the menu and the menu with an x typed at its
  // prompt, as dirmgr-script draws them.
  const std::vector<host::Image> refs =
      testsupport::ScriptPictures(dir_ / "ref", {"notice1", "notice2", "notice3", "menu", "typed"});
  ASSERT_EQ(refs.size(), 5u);

  // The shell in the terminal tells its pseudo-terminal and the name it was given.
  const std::string command =
      "echo $$ > ../dirmgr.pid; echo \"$TERM\" > ../term; tty > ../tty; "
      "COMSPEC=" +
      std::string(DIRCMD_PATH) + " exec " + DIRMGR_PATH;
  testsupport::Xvfb x;
  std::unique_ptr<BrowserTerminal> browser;
  if (t.browser) {
    browser = std::make_unique<BrowserTerminal>(command, dir_ / "run", dir_ / "terminal.log");
    ASSERT_TRUE(browser->ready().starts_with("ready ")) << "the page did not start" << Logs();
  } else {
    x = testsupport::StartXvfb(dir_ / "fb", dir_ / "xvfb.log", "1024x768x24");
    xvfb_ = x.pid;
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start" << Logs();
    // A home of its own, so the terminal's caches and logs go with the test's directory.
    std::vector<std::string> env = {"DISPLAY=" + x.display, "HOME=" + (dir_ / "home").string(),
                                    "XDG_CONFIG_HOME=" + (dir_ / "home").string(),
                                    "XDG_CACHE_HOME=" + (dir_ / "home").string()};
    env.insert(env.end(), t.env.begin(), t.env.end());
    terminal_ = testsupport::StartLogged(t.argv(command), dir_ / "run", dir_ / "terminal.log", env);
  }

  bool ended = false;
  Eventually(
      [&] {
        return !ReadFile(dir_ / "tty").empty() ||
               (ended = !t.browser && testsupport::ChildEnded(terminal_));
      },
      kPatience);
  if (ended) terminal_ = -1;
  std::string ttyName = ReadFile(dir_ / "tty");
  ASSERT_FALSE(ttyName.empty()) << t.name << (ended ? " ended" : " did not start") << Logs();
  ttyName.pop_back();
  if (std::string(t.name) == "kitty") {
    EXPECT_EQ(ReadFile(dir_ / "term"), "xterm-256color\n");
  }

  // The size in pixels gives the cell.
  const int tty = open(ttyName.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(tty, 0);
  winsize ws{};
  const int sized = ioctl(tty, TIOCGWINSZ, &ws);
  close(tty);
  ASSERT_EQ(sized, 0);
  ASSERT_EQ(ws.ws_col, 80);
  ASSERT_EQ(ws.ws_row, 25);
  ASSERT_GT(ws.ws_xpixel, 0) << t.name << " gave no pixel size";
  const int width = ws.ws_xpixel / 80 * 80;
  const int height = ws.ws_ypixel / 25 * 25;
  const int compared = height / 25 * t.rowsCompared;

  for (std::size_t stage = 0; stage < refs.size(); ++stage) {
    double best = 0;
    std::optional<host::Image> shot;
    const auto stageEnd = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < stageEnd) {
      if ((shot = t.browser
                      ? BrowserShot(*browser, width, compared)
                      : testsupport::ReadXwd(dir_ / "fb" / "Xvfb_screen0", width, compared))) {
        // The notices differ in a few text rows only: the screen must also be closer to its
        // own picture than to any other, so the previous screen cannot pass for the next.
        const double own = Match(*shot, refs[stage], height, t.rule);
        bool closest = true;
        for (std::size_t other = 0; other < refs.size() && closest; ++other) {
          closest = other == stage || Match(*shot, refs[other], height, t.rule) < own;
        }
        if (closest) best = std::max(best, own);
        if (best > Needed(t.rule)) break;
      }
      std::this_thread::sleep_for(50ms);
    }
    if (best <= Needed(t.rule) && shot) {
      // Kept for a look at what the terminal showed instead.
      const fs::path kept = fs::path(BUILD_DIR) / "e2e_x11_failures" /
                            (std::string(t.name) + "-screen" + std::to_string(stage) + ".png");
      fs::create_directories(kept.parent_path());
      host::WritePng(*shot, kept.string());
      host::WritePng(
          refs[stage],
          (kept.parent_path() / ("screen" + std::to_string(stage) + "-wanted.png")).string());
    }
    ASSERT_GT(best, Needed(t.rule))
        << "screen " << stage << " never matched; best " << best
        << " (last screenshot in " BUILD_DIR "/e2e_x11_failures)" << Logs();
    if (stage + 1 < refs.size()) {
      // There is no window manager: the window under the pointer has the keyboard.
      if (t.browser) {
        ASSERT_TRUE(browser->request("key x"));
      } else {
        const std::string key = "DISPLAY=" + x.display + " xdotool mousemove 40 40 key x";
        ASSERT_EQ(std::system(key.c_str()), 0);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, DirmgrInX, ::testing::ValuesIn(kTerminals),
                         [](const auto& test) { return std::string(test.param.name); });

// Without its image add-on xterm.js shows no pictures and says so in its device attributes:
// mode 9 is drawn in block characters, its texts as text.
TEST(DirmgrInXtermJs, WithoutTheImageAddOnMode9IsDrawnInBlocks) {
  for (const char* program : {"node", "python3", "chromium"}) {
    if (!testsupport::OnPath(program)) GTEST_SKIP() << "needs " << program;
  }
  testsupport::TempDir tmp{"dirmgr-xtermjs"};
  const fs::path dir = tmp.path();
  WriteFile(dir / "CONFIG.DTA", "9\r\n");
  WriteFile(dir / "ASPMSG.HLP", "FIRST NOTICE: SHAREWARE\r\n");
  WriteFile(dir / "WTY.HLP", "SECOND NOTICE: NO WARRANTY\r\n");
  WriteFile(dir / "SWR.HLP", "THIRD NOTICE: REGISTER\r\n");
  BrowserTerminal browser("COMSPEC=" + std::string(DIRCMD_PATH) + " exec " + DIRMGR_PATH, dir,
                          dir / "terminal.log", false);
  ASSERT_TRUE(browser.ready().starts_with("ready ")) << ReadFile(dir / "terminal.log");
  auto waitFor = [&](const std::string& wanted) {
    std::string text;
    Eventually([&] { return (text = browser.text()).find(wanted) != std::string::npos; }, kPatience,
               50ms);
    return text;
  };
  ASSERT_THAT(waitFor("FIRST NOTICE"), ::testing::HasSubstr("FIRST NOTICE"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(browser.request("key x"));
  const std::string menu = waitFor("SELECT 1 THROUGH 10");
  EXPECT_THAT(menu, ::testing::HasSubstr("A DIRECTORY MANAGER BY"));
  EXPECT_THAT(menu, ::testing::HasSubstr("1. MAKE/CHANGE DIRECTORY"));
  // The mountain between the title and the menu: quadrant blocks (U+2580 to U+259F, UTF-8
  // E2 96 80 to E2 96 9F).
  const std::size_t title = menu.find("A DIRECTORY MANAGER BY");
  const std::size_t items = menu.find("1. MAKE/CHANGE DIRECTORY");
  ASSERT_LT(title, items);
  const std::string logo = menu.substr(title, items - title);
  int blocks = 0;
  for (std::size_t i = 0; i + 2 < logo.size(); ++i) {
    blocks += logo.compare(i, 2, "\xE2\x96") == 0 &&
              static_cast<unsigned char>(logo[i + 2]) >= 0x80 &&
              static_cast<unsigned char>(logo[i + 2]) <= 0x9F;
  }
  EXPECT_GT(blocks, 50) << menu;
}

}  // namespace
