// dirmgr-window under Xvfb, driven by real X events: screenshots (xwd) compared with
// dirmgr-script's pictures of the same screens, keys typed with xdotool, the window
// manager's close request, and how the process ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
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

constexpr auto kPatience = 60s;  // for a screen to appear or the process to end; not a measurement

using testsupport::ReadFile;
using testsupport::WriteFile;

// Runs a shell command line (the test's own, fixed words and temporary paths); gives its
// exit status and standard output.
std::pair<int, std::string> Shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The processes this test has as children (orphans come here too: the test is a subreaper).
std::vector<pid_t> Children() {
  std::vector<pid_t> pids;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::istringstream in(ReadFile(task.path() / "children"));
    for (pid_t pid; in >> pid;) pids.push_back(pid);
  }
  return pids;
}

// How many pixels of the screenshot differ from the reference shown at `scale`.
long Mismatch(const host::Image& shot, const host::Image& ref, int scale) {
  if (shot.width != ref.width * scale || shot.height != ref.height * scale) return -1;
  long differ = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) differ += !(shot.at(x, y) == ref.at(x / scale, y / scale));
  }
  return differ;
}

class WindowOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"}) {
      if (!testsupport::OnPath(tool)) GTEST_SKIP() << "needs " << tool;
    }
    for (const char* sub : {"run", "ref", "fb"}) fs::create_directories(dir_ / sub);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    xvfb_ = testsupport::StartXvfb(dir_ / "fb", dir_ / "xvfb.log", "1600x1000x24");
    ASSERT_FALSE(xvfb_.display.empty()) << "Xvfb did not start";
    setenv("DISPLAY", xvfb_.display.c_str(), 1);
  }

  void TearDown() override {
    if (window_ > 0) {
      kill(window_, SIGKILL);
      waitpid(window_, nullptr, 0);
    }
    testsupport::StopChild(xvfb_.pid);
    // Whatever the test left behind (a command the window should have ended).
    for (pid_t pid : Children()) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
  }

  // The same files in the window's directory and the reference's.
  void Files(const std::string& mode, const std::string& firstNotice) {
    for (const fs::path& d : {dir_ / "run", dir_ / "ref"}) {
      WriteFile(d / "CONFIG.DTA", mode + "\r\n");
      WriteFile(d / "ASPMSG.HLP", firstNotice);
      WriteFile(d / "WTY.HLP", "SECOND NOTICE: NO WARRANTY\r\n");
      WriteFile(d / "SWR.HLP", "THIRD NOTICE: REGISTER\r\n");
    }
  }

  // LONG.TXT, 200 lines: more than MORE shows on a page.
  void LongText() {
    std::string lines;
    for (int i = 1; i <= 200; ++i) lines += "LINE " + std::to_string(i) + "\r\n";
    for (const fs::path& d : {dir_ / "run", dir_ / "ref"}) WriteFile(d / "LONG.TXT", lines);
  }

  // dirmgr-script's pictures of the snapshots `keys` takes.
  std::map<std::string, host::Image> References(const std::string& keys) {
    std::map<std::string, host::Image> refs;
    WriteFile(dir_ / "ref" / "keys", keys);
    const auto [status, out] =
        Shell("cd " + Quoted((dir_ / "ref").string()) + " && COMSPEC=" + DIRCMD_PATH + " " +
              DIRMGR_SCRIPT_PATH + " --keys keys --snap-dir snaps");
    EXPECT_EQ(status, 0) << out;
    for (const auto& entry : fs::directory_iterator(dir_ / "ref" / "snaps")) {
      if (entry.path().extension() != ".png") continue;
      std::optional<host::Image> image = host::ReadPng(entry.path().string());
      if (image) refs[entry.path().stem().string()] = std::move(*image);
    }
    return refs;
  }

  // `ignoreHangUp`: started as nohup starts it.
  void StartWindow(const std::vector<std::string>& args, const std::string& comspec = DIRCMD_PATH,
                   bool ignoreHangUp = false) {
    testsupport::SpawnOptions options;
    options.argv = {DIRMGR_WINDOW_PATH};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    std::vector<std::string> set = env_;
    set.push_back("COMSPEC=" + comspec);
    options.env = testsupport::EnvironmentWith(set, unsetEnv_);
    options.workDir = dir_ / "run";
    options.in = 0;
    options.out = open((dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    options.err = open((dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (ignoreHangUp) options.inChild = [] { return signal(SIGHUP, SIG_IGN) == SIG_ERR; };
    window_ = testsupport::Spawn(options);
    close(options.out);
    close(options.err);
    const auto [status, out] =
        Shell("timeout 60 xdotool search --sync --onlyvisible --pid " + std::to_string(window_));
    ASSERT_EQ(status, 0) << "no window appeared; " << ReadFile(dir_ / "stderr");
    window_id_ = out.substr(0, out.find('\n'));
  }

  std::optional<host::Image> Shot() {
    const fs::path file = dir_ / "shot.xwd";
    if (Shell("xwd -silent -id " + window_id_ + " -out " + file.string() + " 2>/dev/null").first !=
        0)
      return std::nullopt;
    return testsupport::ReadXwd(file);
  }

  // Waits until the window shows `ref` at `scale`; gives the last count of differing pixels.
  long WaitFor(const host::Image& ref, int scale) {
    long last = -1;
    Eventually(
        [&] {
          if (std::optional<host::Image> shot = Shot()) last = Mismatch(*shot, ref, scale);
          return last == 0;
        },
        kPatience, 50ms);
    return last;
  }

  // Waits until the window shows something other than `ref` and has stopped changing.
  bool WaitForChangeFrom(const host::Image& ref) {
    std::optional<host::Image> last;
    return Eventually(
        [&] {
          std::optional<host::Image> shot = Shot();
          if (shot && Mismatch(*shot, ref, 1) != 0 && last && Mismatch(*shot, *last, 1) == 0) {
            return true;
          }
          last = std::move(shot);
          return false;
        },
        kPatience, 500ms);
  }

  // Keys as xdotool names them, typed into the focused window.
  void Keys(const std::string& names) {
    ASSERT_EQ(Shell("xdotool windowfocus --sync " + window_id_ + " key --delay 30 " + names).first,
              0);
  }

  // The window process's exit status, or -1 when it did not end in time.
  int WaitExit() {
    int status = 0;
    if (!Eventually([&] { return waitpid(window_, &status, WNOHANG) == window_; }, kPatience)) {
      return -1;
    }
    window_ = -1;
    return testsupport::StatusOf(status);
  }

  // After the window ended, nothing it started may be left (the X server aside).
  void ExpectNothingLeft() {
    std::this_thread::sleep_for(200ms);
    std::vector<pid_t> left = Children();
    std::erase(left, xvfb_.pid);
    for (pid_t pid : left) {
      // An orphan that has ended already is only waiting to be reaped here.
      const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
      const std::size_t state = stat.rfind(')');
      if (state != std::string::npos && stat.compare(state, 3, ") Z") == 0) {
        waitpid(pid, nullptr, 0);
        continue;
      }
      ADD_FAILURE() << "left behind: " << ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    }
  }

  testsupport::TempDir tmp_{"dirmgr-window"};
  const fs::path& dir_ = tmp_.path();
  std::vector<std::string> env_;       // NAME=value for the window beside COMSPEC
  std::vector<std::string> unsetEnv_;  // names the window does not get
  testsupport::Xvfb xvfb_;
  pid_t window_ = -1;
  std::string window_id_;
};

constexpr const char* kNotice = "FIRST NOTICE: SHAREWARE\r\nTRY IT, PASS IT ON.\r\n";
constexpr const char* kToMenu = "{SNAP notice1}x{SNAP notice2}x{SNAP notice3}x{SNAP menu}";

TEST_F(WindowOnX, ScreensMatchTheScriptPicturesAndItem10EndsWithStatus0) {
  struct Case {
    const char* mode;
    int scale;
    std::vector<const char*> screens;  // shown one after the other, a key between them
  };
  const std::vector<Case> cases = {
      {"9", 1, {"notice1", "menu"}},  // the menu over the title and its logo
      {"2", 1, {"notice1"}},
      {"0", 1, {"notice1"}},
      {"9", 2, {"notice1", "menu"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("mode ") + c.mode + " at scale " + std::to_string(c.scale));
    Files(c.mode, kNotice);
    std::map<std::string, host::Image> refs = References(kToMenu);
    ASSERT_EQ(refs.size(), 4u);
    StartWindow({"--scale", std::to_string(c.scale)});
    for (std::size_t i = 0; i < c.screens.size(); ++i) {
      if (i > 0) Keys("x x x");
      EXPECT_EQ(WaitFor(refs.at(c.screens[i]), c.scale), 0) << c.screens[i];
    }
    if (c.screens.size() == 1) Keys("x x x");
    Keys("1 0 Return");
    EXPECT_EQ(WaitExit(), 0) << ReadFile(dir_ / "stderr");
    ExpectNothingLeft();
  }
}

TEST_F(WindowOnX, KeysAreTypedAsThePcKeys) {
  // F1 and Alt+X are no characters: the line editor ignores them (a wrong mapping would echo
  // ';' or 'x'); the Left arrow takes the 2 back.
  Files("9", kNotice);
  std::map<std::string, host::Image> refs =
      References(std::string(kToMenu) + "1{F1}2{LEFT}0{SNAP typed}");
  ASSERT_EQ(refs.count("typed"), 1u);
  StartWindow({"--scale", "1"});
  ASSERT_EQ(WaitFor(refs.at("notice1"), 1), 0);
  Keys("x x x");
  ASSERT_EQ(WaitFor(refs.at("menu"), 1), 0);
  Keys("1 F1 alt+x 2 Left 0");
  EXPECT_EQ(WaitFor(refs.at("typed"), 1), 0);
  Keys("Return");
  EXPECT_EQ(WaitExit(), 0) << ReadFile(dir_ / "stderr");
}

TEST_F(WindowOnX, AnErrorReportClosesTheWindowWithStatus1AndIsWrittenOut) {
  // The first notice cannot be run: into the monitor question; after it, the same failure
  // comes while the first is still handled, and the program ends with its report.
  Files("0", kNotice);
  StartWindow({"--scale", "1"}, "/nonexistent/dircmd");
  Keys("3 Return");
  EXPECT_EQ(WaitExit(), 1);
  // The report, then what it means.
  EXPECT_NE(ReadFile(dir_ / "stderr")
                .find("Error 76  at pgm-ctr: 210 \ndirmgr-window: cannot run the command "
                      "interpreter /nonexistent/dircmd: path not found\n"),
            std::string::npos)
      << ReadFile(dir_ / "stderr");
}

TEST_F(WindowOnX, CtrlCIsCtrlBreakAndEndsTheProgram) {
  Files("0", kNotice);
  std::map<std::string, host::Image> refs = References(kToMenu);
  StartWindow({"--scale", "1"});
  ASSERT_EQ(WaitFor(refs.at("notice1"), 1), 0);
  Keys("x x x 1");
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(waitpid(window_, nullptr, WNOHANG), 0) << "ended before the break";
  Keys("ctrl+c");
  EXPECT_EQ(WaitExit(), 0) << ReadFile(dir_ / "stderr");
  ExpectNothingLeft();
}

TEST_F(WindowOnX, TitleNamesTheProgramAndFollowsTheCurrentDirectory) {
  Files("9", kNotice);
  fs::create_directory(dir_ / "run" / "sub dir");
  std::map<std::string, host::Image> refs = References(kToMenu);
  StartWindow({"--scale", "1"});
  auto title = [&] { return Shell("xdotool getwindowname " + window_id_).second; };
  EXPECT_EQ(title(), "dirmgr - " + (dir_ / "run").string() + "\n");
  ASSERT_EQ(WaitFor(refs.at("notice1"), 1), 0);
  // Item 1: past its notice and listing, change to "sub dir", make no directory.
  Keys("x x x 1 Return x y Return y Return s u b space d i r Return n Return");
  const std::string wanted = "dirmgr - " + (dir_ / "run" / "sub dir").string() + "\n";
  Eventually([&] { return title() == wanted; }, kPatience, 50ms);
  EXPECT_EQ(title(), wanted);
  ASSERT_EQ(Shell(std::string(WM_CLOSE_PATH) + " " + window_id_).first, 0);
  EXPECT_EQ(WaitExit(), 0) << ReadFile(dir_ / "stderr");
}

// The desktop's menu entry, as a new user starts it: a home with nothing in it. The window
// works in the user's own folder, made with the notices the build ships, and nothing is
// written where it was started.
TEST_F(WindowOnX, TheDesktopEntryStartsItInTheUsersOwnFolder) {
  std::vector<std::string> exec;
  std::istringstream entry(ReadFile(fs::path(SOURCE_DIR) / "desktop/dirmgr-window.desktop"));
  for (std::string line; std::getline(entry, line);) {
    if (!line.starts_with("Exec=")) continue;
    std::istringstream words(line.substr(5));
    for (std::string word; words >> word;) exec.push_back(word);
  }
  ASSERT_EQ(exec, (std::vector<std::string>{"dirmgr-window", "--home"}));
  const fs::path home = dir_ / "home";
  fs::create_directory(home);
  env_ = {"HOME=" + home.string()};
  unsetEnv_ = {"XDG_DATA_HOME"};
  StartWindow({exec.begin() + 1, exec.end()});
  const fs::path folder = home / ".local/share/dirmgr";
  const std::string wanted = "dirmgr - " + folder.string() + "\n";
  auto title = [&] { return Shell("xdotool getwindowname " + window_id_).second; };
  Eventually([&] { return title() == wanted; }, kPatience, 50ms);
  EXPECT_EQ(title(), wanted);
  for (const char* notice : {"ASPMSG.HLP", "WTY.HLP", "SWR.HLP"}) {
    EXPECT_EQ(ReadFile(folder / notice), ReadFile(fs::path(BUILD_DIR) / "share/dirmgr" / notice))
        << notice;
  }
  ASSERT_EQ(Shell(std::string(WM_CLOSE_PATH) + " " + window_id_).first, 0);
  EXPECT_EQ(WaitExit(), 0) << ReadFile(dir_ / "stderr");
  EXPECT_TRUE(fs::is_empty(dir_ / "run"));
}

TEST_F(WindowOnX, PastingTypesTheClipboardAndTheSelectionUpToTheFirstLineEnd) {
  if (!testsupport::OnPath("xclip")) GTEST_SKIP() << "needs xclip";
  struct Case {
    const char* selection;  // which one xclip offers
    const char* gesture;    // how the window is asked to paste it
  };
  for (const Case& c : {Case{"clipboard", "key shift+Insert"}, Case{"primary", "click 2"}}) {
    SCOPED_TRACE(c.selection);
    Files("0", kNotice);
    WriteFile(dir_ / "run" / "KEEP.TXT", "keep\r\n");
    std::map<std::string, host::Image> refs = References(std::string(kToMenu) + "7{SNAP typed}");
    StartWindow({"--scale", "1"});
    ASSERT_EQ(WaitFor(refs.at("notice1"), 1), 0);
    Keys("x x x");
    ASSERT_EQ(WaitFor(refs.at("menu"), 1), 0);
    // Steps pasted at the menu prompt: a paste never presses Enter, so only the "7" before
    // the first line end is typed and nothing is deleted. xclip serves one request.
    WriteFile(dir_ / "paste", "7\n.\n*.TXT\n");
    testsupport::SpawnOptions xclip;
    xclip.argv = {"xclip", "-loops", "1", "-quiet", "-selection", c.selection};
    xclip.in = open((dir_ / "paste").c_str(), O_RDONLY | O_CLOEXEC);
    const pid_t owner = testsupport::Spawn(xclip);
    close(xclip.in);
    std::this_thread::sleep_for(300ms);  // xclip has taken the selection
    ASSERT_EQ(Shell("xdotool mousemove --window " + window_id_ + " 100 100 windowfocus --sync " +
                    window_id_ + " " + c.gesture)
                  .first,
              0);
    EXPECT_EQ(WaitFor(refs.at("typed"), 1), 0);
    Keys("BackSpace 1 0 Return");
    EXPECT_EQ(WaitExit(), 0) << ReadFile(dir_ / "stderr");
    EXPECT_TRUE(fs::exists(dir_ / "run" / "KEEP.TXT"));
    kill(owner, SIGTERM);
    waitpid(owner, nullptr, 0);
  }
}

TEST_F(WindowOnX, DraggingSelectsScreenTextAndTheCopyKeysPutItOnTheClipboard) {
  if (!testsupport::OnPath("xclip")) GTEST_SKIP() << "needs xclip";
  Files("0", kNotice);
  std::map<std::string, host::Image> refs = References(kToMenu);
  std::vector<std::string> rows;
  {
    std::istringstream text(ReadFile(dir_ / "ref" / "snaps" / "menu.txt"));
    for (std::string line; std::getline(text, line);) rows.push_back(line);
  }
  int row = 0;
  while (row < static_cast<int>(rows.size()) && rows[row].find("1. MAKE") == std::string::npos) {
    ++row;
  }
  ASSERT_LT(row + 1, static_cast<int>(rows.size()));
  const int col = static_cast<int>(rows[row].find("MAKE"));
  StartWindow({"--scale", "1"});
  ASSERT_EQ(WaitFor(refs.at("notice1"), 1), 0);
  Keys("x x x");
  ASSERT_EQ(WaitFor(refs.at("menu"), 1), 0);

  // From M of item 1 to the fourth column below it, each cell 8 x 14 pixels at scale 1.
  auto drag = [&](int r0, int c0, int r1, int c1) {
    const auto at = [](int r, int c) {
      return std::to_string(c * 8 + 4) + " " + std::to_string(r * 14 + 7);
    };
    ASSERT_EQ(Shell("xdotool mousemove --window " + window_id_ + " " + at(r0, c0) +
                    " mousedown 1 mousemove --window " + window_id_ + " " + at(r1, c1) +
                    " sleep 0.1 mouseup 1")
                  .first,
              0);
  };
  drag(row, col, row + 1, col + 3);
  auto trimmed = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  const std::string selected =
      trimmed(rows[row].substr(col)) + "\n" + trimmed(rows[row + 1].substr(0, col + 4));
  ASSERT_EQ(selected.substr(0, 22), "MAKE/CHANGE DIRECTORY\n");
  // Shown reversed, cell by cell from the first to the last.
  host::Image reversed = refs.at("menu");
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const int i = r * 80 + c;
      if (i < row * 80 + col || i > (row + 1) * 80 + col + 3) continue;
      for (int y = r * 14; y < r * 14 + 14; ++y) {
        for (int x = c * 8; x < c * 8 + 8; ++x) {
          host::Rgb& p = reversed.pixels[static_cast<std::size_t>(y) * reversed.width + x];
          p = host::Rgb{static_cast<uint8_t>(255 - p.r), static_cast<uint8_t>(255 - p.g),
                        static_cast<uint8_t>(255 - p.b)};
        }
      }
    }
  }
  EXPECT_EQ(WaitFor(reversed, 1), 0);
  EXPECT_EQ(Shell("xclip -o -selection primary").second, selected);

  Keys("ctrl+shift+c");
  EXPECT_EQ(Shell("xclip -o -selection clipboard").second, selected);
  // Another selection, copied with Ctrl+Insert; a click then takes it off the screen.
  drag(row + 1, col, row + 1, col + 3);
  Keys("ctrl+Insert");
  EXPECT_EQ(Shell("xclip -o -selection clipboard").second, "VIEW");
  ASSERT_EQ(Shell("xdotool mousemove --window " + window_id_ + " 4 7 click 1").first, 0);
  EXPECT_EQ(WaitFor(refs.at("menu"), 1), 0);
  // Neither copy key was typed: the prompt is still empty, and item 10 ends the program.
  Keys("1 0 Return");
  EXPECT_EQ(WaitExit(), 0) << ReadFile(dir_ / "stderr");
}

// The window's icon is the desktop entry's: the mountain of the mode-9 title.
TEST_F(WindowOnX, TheWindowShowsTheTitlesMountainAsItsIcon) {
  Files("9", kNotice);
  std::map<std::string, host::Image> refs = References(kToMenu);
  const fs::path icon = dir_ / "icon.png";
  ASSERT_EQ(Shell(std::string(MAKE_ICON_PATH) + " " + std::string(BUILD_DIR) +
                  "/apps/title-mode9.png " + icon.string() + " 64")
                .first,
            0);
  const std::optional<host::Image> want = host::ReadPng(icon.string());
  ASSERT_TRUE(want);
  StartWindow({"--scale", "1"});
  ASSERT_EQ(WaitFor(refs.at("notice1"), 1), 0);
  std::istringstream got(Shell(std::string(X_PROBE_PATH) + " icon " + window_id_).second);
  int width = 0, height = 0;
  got >> width >> height;
  ASSERT_EQ(width, 64);
  ASSERT_EQ(height, 64);
  long differ = 0;
  for (int i = 0; i < 64 * 64; ++i) {
    std::string hex;
    got >> hex;
    const unsigned long argb = std::strtoul(hex.c_str(), nullptr, 16);
    const host::Rgb p = want->pixels[static_cast<std::size_t>(i)];
    differ += argb != (0xFF000000ul | p.r << 16 | p.g << 8 | p.b);
  }
  EXPECT_EQ(differ, 0);
  Keys("x x x 1 0 Return");
  EXPECT_EQ(WaitExit(), 0) << ReadFile(dir_ / "stderr");
}

// The pointer keeps out of the text while keys are typed, and is back when the mouse moves.
TEST_F(WindowOnX, ThePointerHidesWhileTypingAndShowsWhenTheMouseMoves) {
  Files("0", kNotice);
  std::map<std::string, host::Image> refs = References(kToMenu);
  StartWindow({"--scale", "1"});
  ASSERT_EQ(WaitFor(refs.at("notice1"), 1), 0);
  auto pointer = [&] { return Shell(std::string(X_PROBE_PATH) + " pointer").second; };
  auto waitPointer = [&](const std::string& want) {
    Eventually([&] { return pointer() == want; }, kPatience, 50ms);
    return pointer();
  };
  ASSERT_EQ(Shell("xdotool mousemove --window " + window_id_ + " 100 100").first, 0);
  EXPECT_EQ(waitPointer("shown\n"), "shown\n");
  Keys("x");
  EXPECT_EQ(waitPointer("hidden\n"), "hidden\n");
  ASSERT_EQ(Shell("xdotool mousemove --window " + window_id_ + " 120 110").first, 0);
  EXPECT_EQ(waitPointer("shown\n"), "shown\n");
  Keys("x x 1 0 Return");
  EXPECT_EQ(WaitExit(), 0) << ReadFile(dir_ / "stderr");
}

// On a Wayland compositor: weston, shown in the X server (its headless back-end has no seat,
// and SDL cannot start without one), the kiosk shell centring the window on its output.
// weston's own screenshots show the same pictures as on X, and X's keys reach the window
// through weston.
TEST_F(WindowOnX, OnWaylandTheSameScreensAndKeys) {
  for (const char* tool : {"weston", "weston-screenshooter"}) {
    if (!testsupport::OnPath(tool)) GTEST_SKIP() << "needs " << tool;
  }
  Files("9", kNotice);
  std::map<std::string, host::Image> refs = References(kToMenu);
  const fs::path runtime = dir_ / "xdg";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  const std::string socket = "dirmgr-" + std::to_string(getpid());
  const pid_t weston = testsupport::StartLogged(
      {"weston", "--backend=x11-backend.so", "--socket=" + socket, "--width=1024", "--height=768",
       "--use-pixman", "--idle-time=0", "--shell=kiosk-shell.so", "--debug"},
      dir_, dir_ / "weston.log", {"XDG_RUNTIME_DIR=" + runtime.string()});
  Eventually([&] { return fs::exists(runtime / socket) || testsupport::ChildEnded(weston); },
             kPatience);
  ASSERT_TRUE(fs::exists(runtime / socket)) << ReadFile(dir_ / "weston.log");
  const std::string wayland =
      "XDG_RUNTIME_DIR=" + Quoted(runtime.string()) + " WAYLAND_DISPLAY=" + socket;
  // Without DISPLAY SDL cannot fall back to X.
  testsupport::SpawnOptions options;
  options.argv = {DIRMGR_WINDOW_PATH, "--scale", "1"};
  options.env = testsupport::EnvironmentWith(
      {"XDG_RUNTIME_DIR=" + runtime.string(), "WAYLAND_DISPLAY=" + socket,
       "SDL_VIDEODRIVER=wayland", std::string("COMSPEC=") + DIRCMD_PATH},
      {"DISPLAY"});
  options.workDir = dir_ / "run";
  options.in = 0;
  options.out = 1;
  options.err = open((dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  window_ = testsupport::Spawn(options);
  close(options.err);
  // weston's screenshot of its output, the window's picture cut from its middle.
  const fs::path shots = dir_ / "shots";
  auto shot = [&]() -> std::optional<host::Image> {
    fs::remove_all(shots);
    fs::create_directories(shots);
    if (Shell("cd " + Quoted(shots.string()) + " && " + wayland +
              " weston-screenshooter >/dev/null 2>&1")
            .first != 0) {
      return std::nullopt;
    }
    for (const auto& entry : fs::directory_iterator(shots)) {
      std::optional<host::Image> output = host::ReadPng(entry.path().string());
      if (!output || output->width < 640 || output->height < 350) return std::nullopt;
      const int left = (output->width - 640) / 2, top = (output->height - 350) / 2;
      host::Image picture{640, 350, {}};
      for (int y = 0; y < 350; ++y) {
        for (int x = 0; x < 640; ++x) picture.pixels.push_back(output->at(left + x, top + y));
      }
      return picture;
    }
    return std::nullopt;
  };
  auto waitFor = [&](const host::Image& ref) {
    long last = -1;
    Eventually(
        [&] {
          if (std::optional<host::Image> picture = shot()) last = Mismatch(*picture, ref, 1);
          return last == 0;
        },
        kPatience, 100ms);
    return last;
  };
  // The pointer over weston's window, clear of the picture: X gives weston the keys.
  auto key = [&](const std::string& names) {
    ASSERT_EQ(Shell("xdotool mousemove 5 5 key --delay 30 " + names).first, 0);
  };
  ASSERT_EQ(Shell("xdotool mousemove 5 5").first, 0);
  EXPECT_EQ(waitFor(refs.at("notice1")), 0) << ReadFile(dir_ / "stderr");
  key("x");
  EXPECT_EQ(waitFor(refs.at("notice2")), 0);
  key("x x");
  EXPECT_EQ(waitFor(refs.at("menu")), 0);
  key("1 0 Return");
  EXPECT_EQ(WaitExit(), 0) << ReadFile(dir_ / "stderr");
  testsupport::StopChild(weston);
}

TEST_F(WindowOnX, CloseRequestDuringACopyLeavesNoHalfWrittenFile) {
  // Item 4 copies a large file; the window is closed as soon as the copy's target shows in
  // the directory. Whenever the close lands, the target is absent or whole, with no scrap
  // of it beside, and nothing is left running.
  Files("0", kNotice);
  fs::create_directories(dir_ / "run" / "SRC");
  fs::create_directories(dir_ / "run" / "DST");
  std::string block(1 << 20, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + i / 4096);
  {
    std::ofstream big(dir_ / "run" / "SRC" / "BIG.BIN", std::ios::binary);
    for (int i = 0; i < 256; ++i) big << block;
  }
  const auto size = fs::file_size(dir_ / "run" / "SRC" / "BIG.BIN");
  std::map<std::string, host::Image> refs = References(kToMenu);
  StartWindow({"--scale", "1"});
  ASSERT_EQ(WaitFor(refs.at("notice1"), 1), 0);
  Keys("x x x 4 Return S R C Return D S T Return B I G period B I N Return");
  Eventually([&] { return !fs::is_empty(dir_ / "run" / "DST"); }, kPatience, 2ms);
  ASSERT_EQ(Shell(std::string(WM_CLOSE_PATH) + " " + window_id_).first, 0);
  const int status = WaitExit();
  EXPECT_TRUE(status == 0 || status == 129) << status << ReadFile(dir_ / "stderr");
  ExpectNothingLeft();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_ / "run" / "DST")) {
    names.push_back(entry.path().filename().string());
  }
  if (names.empty()) return;  // ended before the copy was made: nothing half done
  ASSERT_EQ(names, std::vector<std::string>{"BIG.BIN"});
  EXPECT_EQ(fs::file_size(dir_ / "run" / "DST" / "BIG.BIN"), size);
  std::ifstream copy(dir_ / "run" / "DST" / "BIG.BIN", std::ios::binary);
  std::string chunk(block.size(), '\0');
  for (int i = 0; i < 256 && copy.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
       ++i) {
    ASSERT_EQ(chunk, block) << "megabyte " << i;
  }
}

TEST_F(WindowOnX, CtrlCInterruptsARunningCommand) {
  // MORE waits for a key; Ctrl+C ends it (not the program), and the item goes on to its
  // press-any-key line: one more key brings the notices back, where a MORE still running
  // would have shown its next page.
  Files("0", kNotice);
  LongText();
  std::map<std::string, host::Image> refs =
      References(std::string(kToMenu) + "6\n.\nLONG.TXT\n{SNAP more}");
  ASSERT_EQ(refs.count("more"), 1u);
  StartWindow({"--scale", "1"});
  ASSERT_EQ(WaitFor(refs.at("notice1"), 1), 0);
  Keys("x x x 6 Return period Return L O N G period T X T Return");
  ASSERT_EQ(WaitFor(refs.at("more"), 1), 0);
  Keys("ctrl+c");
  ASSERT_TRUE(WaitForChangeFrom(refs.at("more")));
  Keys("x");
  EXPECT_EQ(WaitFor(refs.at("notice1"), 1), 0);
  Keys("x x x 1 0 Return");
  EXPECT_EQ(WaitExit(), 0) << ReadFile(dir_ / "stderr");
  ExpectNothingLeft();
}

TEST_F(WindowOnX, CloseRequestOrAStopSignalWhileWaitingEndsWithStatus0) {
  // At the first notice nothing has been typed and nothing blinks in mode 9: the window
  // waits for events with no timeout, and a signal must still wake it.
  Files("9", kNotice);
  std::map<std::string, host::Image> refs = References(kToMenu);
  const std::pair<const char*, int> ways[] = {
      {"close request", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
  for (const auto& [how, sig] : ways) {
    for (const char* at : {"notice1", "menu"}) {
      SCOPED_TRACE(std::string(how) + " at " + at);
      StartWindow({"--scale", "1"});
      ASSERT_EQ(WaitFor(refs.at("notice1"), 1), 0);
      if (std::string(at) == "menu") {
        Keys("x x x");
        ASSERT_EQ(WaitFor(refs.at("menu"), 1), 0);
      }
      // Long enough for the last frame to be drawn: the window then waits with no timeout.
      std::this_thread::sleep_for(500ms);
      if (sig != 0) {
        ASSERT_EQ(kill(window_, sig), 0);
      } else {
        ASSERT_EQ(Shell(std::string(WM_CLOSE_PATH) + " " + window_id_).first, 0);
      }
      EXPECT_EQ(WaitExit(), 0) << ReadFile(dir_ / "stderr");
      ExpectNothingLeft();
    }
  }
}

TEST_F(WindowOnX, AHangUpIgnoredFromTheStartStaysIgnored) {
  // As under nohup: the terminal that started the window goes, the window stays.
  Files("9", kNotice);
  std::map<std::string, host::Image> refs = References(kToMenu);
  StartWindow({"--scale", "1"}, DIRCMD_PATH, /*ignoreHangUp=*/true);
  ASSERT_EQ(WaitFor(refs.at("notice1"), 1), 0);
  ASSERT_EQ(kill(window_, SIGHUP), 0);
  Keys("x x x");
  ASSERT_EQ(WaitFor(refs.at("menu"), 1), 0);
  ASSERT_EQ(Shell(std::string(WM_CLOSE_PATH) + " " + window_id_).first, 0);
  EXPECT_EQ(WaitExit(), 0) << ReadFile(dir_ / "stderr");
  ExpectNothingLeft();
}

TEST_F(WindowOnX, CloseRequestDuringACommandEndsItAndLeavesNoChild) {
  // Item 6 pages a long file through MORE, which waits for a key: a key turns the page, and
  // the window closes at the next.
  Files("9", kNotice);
  LongText();
  std::map<std::string, host::Image> refs =
      References(std::string(kToMenu) + "6\n.\nLONG.TXT\n{SNAP more}x{SNAP more2}");
  ASSERT_EQ(refs.count("more2"), 1u);
  StartWindow({"--scale", "1"});
  ASSERT_EQ(WaitFor(refs.at("notice1"), 1), 0);
  Keys("x x x");
  ASSERT_EQ(WaitFor(refs.at("menu"), 1), 0);
  Keys("6 Return period Return L O N G period T X T Return");
  ASSERT_EQ(WaitFor(refs.at("more"), 1), 0);
  // While the command runs, keys go to it: MORE shows its next page.
  Keys("x");
  ASSERT_EQ(WaitFor(refs.at("more2"), 1), 0);
  ASSERT_EQ(Shell(std::string(WM_CLOSE_PATH) + " " + window_id_).first, 0);
  EXPECT_EQ(WaitExit(), 129) << "stderr: " << ReadFile(dir_ / "stderr");
  ExpectNothingLeft();
}

TEST_F(WindowOnX, LargeTypeIsDrawnToItsLastLine) {
  // The first notice is a TYPE of 5 MB; the window must end showing its last lines.
  std::string big;
  for (int i = 1; i <= 100000; ++i) {
    big += "NOTICE LINE " + std::to_string(i) + " ....................................\r\n";
  }
  Files("0", big);
  std::map<std::string, host::Image> refs = References(kToMenu);
  StartWindow({"--scale", "1"});
  EXPECT_EQ(WaitFor(refs.at("notice1"), 1), 0);
  Keys("x x x 1 0 Return");
  EXPECT_EQ(WaitExit(), 0) << ReadFile(dir_ / "stderr");
}

TEST_F(WindowOnX, DefaultWindowIsTheLargest4By3AndResizingKeepsTheShape) {
  Files("9", kNotice);
  std::map<std::string, host::Image> refs = References(kToMenu);
  StartWindow({});
  auto geometry = [&] { return Shell("xdotool getwindowgeometry " + window_id_).second; };
  // The screen is 1600x1000: the picture is 1333x1000.
  Eventually([&] { return geometry().find("1333x1000") != std::string::npos; }, kPatience, 50ms);
  EXPECT_NE(geometry().find("Geometry: 1333x1000"), std::string::npos) << geometry();
  // Wider than 4:3: the picture keeps its shape (800x600 in 1200x600) with the border's
  // colour, the blue of the notices' background, on both sides.
  ASSERT_EQ(Shell("xdotool windowsize --sync " + window_id_ + " 1200 600").first, 0);
  const host::Rgb blue = host::EgaColour(1);
  // Pixels that are not the blue background: left of the picture, in it, right of it.
  auto notBlue = [&](const host::Image& shot, int x0, int x1) {
    long count = 0;
    for (int y = 0; y < shot.height; ++y) {
      for (int x = x0; x < x1; ++x) count += !(shot.at(x, y) == blue);
    }
    return count;
  };
  std::optional<host::Image> shot;
  Eventually(
      [&] {
        shot = Shot();
        return shot && shot->width == 1200 && shot->height == 600 && notBlue(*shot, 0, 200) == 0 &&
               notBlue(*shot, 1000, 1200) == 0 && notBlue(*shot, 200, 1000) > 0;
      },
      kPatience, 50ms);
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->width, 1200);
  ASSERT_EQ(shot->height, 600);
  EXPECT_EQ(notBlue(*shot, 0, 200), 0);
  EXPECT_EQ(notBlue(*shot, 1000, 1200), 0);
  EXPECT_GT(notBlue(*shot, 200, 1000), 0);
  Keys("x x x 1 0 Return");
  EXPECT_EQ(WaitExit(), 0) << ReadFile(dir_ / "stderr");
}

TEST_F(WindowOnX, FullscreenIsAskedOfTheWindowManagerAndAltEnterSwitches) {
  if (!testsupport::OnPath("matchbox-window-manager") || !testsupport::OnPath("xprop")) {
    GTEST_SKIP() << "needs matchbox-window-manager and xprop";
  }
  const pid_t wm = testsupport::StartLogged({"matchbox-window-manager", "-use_titlebar", "no"},
                                            dir_, dir_ / "wm.log");
  Files("9", kNotice);
  auto fullscreen = [&] {
    return Shell("xprop -id " + window_id_ + " _NET_WM_STATE")
               .second.find("_NET_WM_STATE_FULLSCREEN") != std::string::npos;
  };
  auto waitFullscreen = [&](bool wanted) {
    return Eventually([&] { return fullscreen() == wanted; }, kPatience, 50ms);
  };
  StartWindow({"--scale", "1"});
  EXPECT_TRUE(waitFullscreen(false));
  Keys("alt+Return");
  EXPECT_TRUE(waitFullscreen(true));
  Keys("alt+Return");
  EXPECT_TRUE(waitFullscreen(false));
  Keys("x x x 1 0 Return");
  EXPECT_EQ(WaitExit(), 0) << ReadFile(dir_ / "stderr");

  StartWindow({"--fullscreen"});
  EXPECT_TRUE(waitFullscreen(true));
  Keys("x x x 1 0 Return");
  EXPECT_EQ(WaitExit(), 0) << ReadFile(dir_ / "stderr");
  testsupport::StopChild(wm);
}

TEST(WindowProgram, OptionsHelpVersionAndNoDisplay) {
  struct Case {
    std::string args;
    int status;
    std::string output;  // a part of standard output and error
  };
  const std::vector<Case> cases = {
      {"--help", 0, "--scale N"},
      {"--version", 0, "dirmgr-window 0."},
      {"--help >/dev/full", 1, ""},  // help that cannot be written is no success
      {"-h", 0, "--scale N"},
      {"--scale", 2, "option '--scale' requires an argument\nTry 'dirmgr-window --help'"},
      {"--scale 0", 2, "--scale needs a whole number from 1 to 16, not '0'\nTry"},
      {"--scale 2x", 2, "not '2x'"},
      {"--frobnicate", 2, "unrecognized option '--frobnicate'\nTry 'dirmgr-window --help'"},
      {"--fullscreen extra", 2, "unexpected argument 'extra'\nTry 'dirmgr-window --help'"},
      {"--scale 1", 1, "cannot open a window"},  // no display at all
      // The GNU forms: a joined value, a unique abbreviation, the end of the options.
      {"--scale=2", 1, "cannot open a window"},
      {"--sc 3 --full --", 1, "cannot open a window"},
      {"--h", 2, "option '--h' is ambiguous"},
  };
  for (const Case& c : cases) {
    const auto [status, out] =
        Shell("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(DIRMGR_WINDOW_PATH) + " " +
              c.args + " 2>&1 </dev/null");
    EXPECT_EQ(status, c.status) << c.args << ": " << out;
    EXPECT_NE(out.find(c.output), std::string::npos) << c.args << ": " << out;
  }
}

}  // namespace
