#pragma once
// Shared by the program and end-to-end tests: a temporary work directory with the notice
// files, dirmgr-script run as a real process in it, and the program run in this process
// on a headless machine with the real interpreter.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontends/headless/headless.h"
#include "frontends/headless/screen.h"
#include "frontends/headless/script.h"
#include "program/program.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/screen_matcher.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

namespace fs = std::filesystem;
using Screen = std::vector<std::string>;  // 25 rows of 80 characters, row 1 at index 0

// The programs of this build that the runs start.
const char* DircmdPath();
const char* DirmgrScriptPath();

Screen SplitLines(const std::string& text);

// Row `row` (from 1) of a screen, or "" when the screen has no such row.
std::string Row(const Screen& screen, int row);

// `text` at column `col` (from 1) of `line`.
bool HasAt(const std::string& line, int col, const std::string& text);

// `text` padded with blanks to a full row.
std::string Padded(std::string text);

bool Contains(const Screen& screen, const std::string& text);

std::string Dump(const Screen& screen);

// The three notice files, each with a first line of its own.
inline const std::string kNoticeOne = "NOTICE ONE: SHAREWARE";
inline const std::string kNoticeTwo = "NOTICE TWO: NO WARRANTY";
inline const std::string kNoticeThree = "NOTICE THREE: REGISTRATION";
inline const std::string kKeyWaitLine = "=---> Press any key when ready <---=";

// A temporary directory: `work` is the program's current directory, `out` holds what the
// test itself writes (scripts, screens, snapshots). Everything goes when the test ends.
class Workspace {
 public:
  explicit Workspace(bool notices = true) {
    fs::create_directory(work());
    fs::create_directory(out());
    if (notices) {
      WriteFile(work() / "ASPMSG.HLP", kNoticeOne + "\r\n");
      WriteFile(work() / "WTY.HLP", kNoticeTwo + "\r\n");
      WriteFile(work() / "SWR.HLP", kNoticeThree + "\r\n");
    }
  }
  fs::path work() const { return root_.path() / "work"; }
  fs::path out() const { return root_.path() / "out"; }
  void Write(const std::string& relative, const std::string& bytes) const {
    WriteFile(work() / relative, bytes);
  }
  void Mkdir(const std::string& relative) const { fs::create_directories(work() / relative); }
  bool Exists(const std::string& relative) const { return fs::exists(work() / relative); }
  std::string Read(const std::string& relative) const { return ReadFile(work() / relative); }
  void SetMode(int mode) const { Write("CONFIG.DTA", std::to_string(mode) + "\r\n"); }

 private:
  TempDir root_;
};

// A workspace in text mode, so that every start goes straight to the notices.
struct TextWorkspace : Workspace {
  TextWorkspace() { SetMode(0); }
};

// Keys for the three notice screens of one pass.
inline const std::string kNotices = "nnn";

// ---- dirmgr-script as a process ----

struct ScriptRun {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
  Screen screen;  // the --text screen
  fs::path snapDir;
  Screen Snap(const std::string& name) const {
    return SplitLines(ReadFile(snapDir / (name + ".txt")));
  }
  bool HasSnap(const std::string& name) const { return fs::exists(snapDir / (name + ".txt")); }
  bool Ended() const { return out.size() >= 6 && out.compare(out.size() - 6, 6, "ended\n") == 0; }
  bool Waiting() const {
    return out.size() >= 8 && out.compare(out.size() - 8, 8, "waiting\n") == 0;
  }
};

struct ScriptOptions {
  std::string program = DirmgrScriptPath();
  std::vector<std::string> args;  // more options, e.g. {"--adapter", "cga"}
  std::optional<std::string> comspec = DircmdPath();
  bool keysFile = true;  // pass --keys
  bool textFile = true;  // pass --text
  // A run that may hang is ended by SIGALRM after this many seconds (0: never), so that
  // the test fails instead of waiting for ever.
  unsigned hangGuardSeconds = 0;

  ScriptOptions& WithProgram(std::string path) {
    program = std::move(path);
    return *this;
  }
  ScriptOptions& WithArgs(std::vector<std::string> more) {
    args = std::move(more);
    return *this;
  }
  ScriptOptions& WithComspec(std::optional<std::string> value) {
    comspec = std::move(value);
    return *this;
  }
  ScriptOptions& WithoutKeysFile() {
    keysFile = false;
    return *this;
  }
  ScriptOptions& WithoutTextFile() {
    textFile = false;
    return *this;
  }
  ScriptOptions& WithHangGuard(unsigned seconds) {
    hangGuardSeconds = seconds;
    return *this;
  }
};

// This process's environment without COMSPEC.
std::vector<std::string> EnvironmentWithoutComspec();

// Runs dirmgr-script in the work directory with `keys` as its script and waits for it.
ScriptRun RunScript(const Workspace& ws, const std::string& keys, ScriptOptions options = {});

// ---- the program in this process ----

// The test clock that also keeps the screen as each delay found it.
class WatchingTimer final : public host::Timer {
 public:
  WatchingTimer(host::Video& video, bool keepScreens) : video_(video), keepScreens_(keepScreens) {}
  uint32_t ticks() override { return clock_.ticks(); }
  void waitForChange(uint32_t seen) override {
    if (keepScreens_ && video_.generation() != seenGeneration_) {
      seenGeneration_ = video_.generation();
      screens.push_back(host::ScreenLines(video_));
    }
    ++waits;
    clock_.waitForChange(seen);
  }

  std::vector<Screen> screens;
  uint64_t waits = 0;

 private:
  host::Video& video_;
  bool keepScreens_;
  host::VirtualTimer clock_;
  uint64_t seenGeneration_ = 0;
};

struct ProgramRun {
  program::RunResult result;
  std::map<std::string, Screen> snaps;
  std::vector<Screen> delayScreens;  // the screen at the start of each delay
  uint64_t delayWaits = 0;
  Screen screen;  // at the end
  // The display as the program left it.
  int modeAtEnd = -1;
  host::CursorState cursorAtEnd;
  std::array<uint8_t, 16> paletteAtEnd{};
};

struct ProgramOptions {
  host::Adapter adapter = host::Adapter::Vga;
  std::optional<std::string> comspec = DircmdPath();
  std::function<void(host::HeadlessMachine&)> prepare;  // before the program starts
  // Called at each snapshot, with the machine, instead of recording the screen.
  std::function<void(const std::string&, host::HeadlessMachine&)> onSnap;
  bool keepDelayScreens = true;

  ProgramOptions& WithAdapter(host::Adapter value) {
    adapter = value;
    return *this;
  }
  ProgramOptions& WithComspec(std::optional<std::string> value) {
    comspec = std::move(value);
    return *this;
  }
  ProgramOptions& WithPrepare(std::function<void(host::HeadlessMachine&)> value) {
    prepare = std::move(value);
    return *this;
  }
  ProgramOptions& WithoutDelayScreens() {
    keepDelayScreens = false;
    return *this;
  }
  ProgramOptions& WithOnSnap(
      std::function<void(const std::string&, host::HeadlessMachine&)> value) {
    onSnap = std::move(value);
    return *this;
  }
};

ProgramRun RunInProcess(const Workspace& ws, const std::string& keys, ProgramOptions options = {});

}  // namespace testsupport
