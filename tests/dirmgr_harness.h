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

extern char** environ;

namespace harness {

namespace fs = std::filesystem;
using Screen = std::vector<std::string>;  // 25 rows of 80 characters, row 1 at index 0

using testsupport::EnvironmentWithout;
using testsupport::ProcessRun;
using testsupport::ProcessSetting;
using testsupport::ReadFile;
using testsupport::RunProcess;
using testsupport::WriteFile;

inline Screen SplitLines(const std::string& text) {
  Screen lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Row `row` (from 1) of a screen, or "" when the screen has no such row.
inline std::string Row(const Screen& screen, int row) {
  return row >= 1 && row <= static_cast<int>(screen.size()) ? screen[row - 1] : std::string();
}

// `text` at column `col` (from 1) of `line`.
inline bool HasAt(const std::string& line, int col, const std::string& text) {
  return line.size() >= col - 1 + text.size() && line.compare(col - 1, text.size(), text) == 0;
}

// `text` padded with blanks to a full row.
inline std::string Padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

inline bool Contains(const Screen& screen, const std::string& text) {
  for (const std::string& line : screen) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

inline std::string Dump(const Screen& screen) {
  return testsupport::ScreenDump(screen);
}
using testsupport::ScreenHas;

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
  testsupport::TempDir root_;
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
  std::string program = DIRMGR_SCRIPT_PATH;
  std::vector<std::string> args;  // more options, e.g. {"--adapter", "cga"}
  std::optional<std::string> comspec = DIRCMD_PATH;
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
inline std::vector<std::string> EnvironmentWithoutComspec() {
  return EnvironmentWithout("COMSPEC");
}

// Runs dirmgr-script in the work directory with `keys` as its script and waits for it.
inline ScriptRun RunScript(const Workspace& ws, const std::string& keys,
                           ScriptOptions options = {}) {
  static int runs = 0;
  std::string tag = "run" + std::to_string(++runs);
  fs::path keyPath = ws.out() / (tag + ".keys");
  fs::path textPath = ws.out() / (tag + ".txt");
  ScriptRun run;
  run.snapDir = ws.out() / (tag + "-snaps");
  WriteFile(keyPath, keys);

  std::vector<std::string> args = {options.program};
  if (options.keysFile) args.insert(args.end(), {"--keys", keyPath.string()});
  if (options.textFile) args.insert(args.end(), {"--text", textPath.string()});
  args.insert(args.end(), {"--snap-dir", run.snapDir.string()});
  args.insert(args.end(), options.args.begin(), options.args.end());

  std::vector<std::string> env = EnvironmentWithoutComspec();
  if (options.comspec) env.push_back("COMSPEC=" + *options.comspec);

  ProcessRun process = RunProcess(std::move(args), ws.work(), std::move(env), ws.out(), tag,
                                  options.hangGuardSeconds);
  run.status = process.status;
  run.out = std::move(process.out);
  run.err = std::move(process.err);
  run.screen = SplitLines(ReadFile(textPath));
  return run;
}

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
  std::optional<std::string> comspec = DIRCMD_PATH;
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

inline ProgramRun RunInProcess(const Workspace& ws, const std::string& keys,
                               ProgramOptions options = {}) {
  ProgramRun run;
  ProcessSetting setting(ws.work(), options.comspec);
  host::HeadlessMachine pc(options.adapter, host::HeadlessMachine::KeySource::Outside);
  WatchingTimer timer(pc.video, options.keepDelayScreens);
  if (options.prepare) options.prepare(pc);
  std::string error;
  auto items = host::ParseKeyScript(keys, &error);
  if (!items) throw std::runtime_error("bad key script: " + error);
  host::ScriptFeeder feeder(pc.keyboard, std::move(*items), [&](const std::string& name) {
    if (options.onSnap) {
      options.onSnap(name, pc);
    } else {
      run.snaps[name] = host::ScreenLines(pc.video);
    }
  });
  feeder.start();
  run.result = program::RunDirectoryManager(host::Machine{pc.video, pc.keyboard, timer, pc.dos});
  run.delayScreens = timer.screens;
  run.delayWaits = timer.waits;
  run.screen = host::ScreenLines(pc.video);
  run.modeAtEnd = pc.video.mode();
  run.cursorAtEnd = pc.video.cursor();
  run.paletteAtEnd = pc.video.palette();
  return run;
}

}  // namespace harness
