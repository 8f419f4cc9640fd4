/*
 * Runs the program under test in one of two ways and gathers what it left behind. One way starts a
 * child process whose keys and final screen pass through files; the other runs it in this process
 * on a headless machine, with its screens read directly from the video object. Either way the
 * screens end up as vectors of rows, which the small row helpers index and search.
 */
#include "tests/support/dirmgr_harness.h"

#include <stdexcept>

namespace testsupport {

const char* DircmdPath() {
  return DIRCMD_PATH;
}
const char* DirmgrScriptPath() {
  return DIRMGR_SCRIPT_PATH;
}

Screen SplitLines(const std::string& text) {
  Screen lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string Row(const Screen& screen, int row) {
  // Row 0, negative rows and rows past the end give an empty string, so a short screen never
  // causes an out-of-range index.
  return row >= 1 && row <= static_cast<int>(screen.size()) ? screen[row - 1] : std::string();
}

bool HasAt(const std::string& line, int col, const std::string& text) {
  // `col` must be at least 1. The length test comes first because compare throws when its start
  // lies past the end; three characters at column 5 need a line of at least 7.
  return line.size() >= col - 1 + text.size() && line.compare(col - 1, text.size(), text) == 0;
}

std::string Padded(std::string text) {
  // Also cuts a text longer than 80 characters.
  text.resize(80, ' ');
  return text;
}

bool Contains(const Screen& screen, const std::string& text) {
  for (const std::string& line : screen) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string Dump(const Screen& screen) {
  return ScreenDump(screen);
}

std::vector<std::string> EnvironmentWithoutComspec() {
  return EnvironmentWithout("COMSPEC");
}

ScriptRun RunScript(const Workspace& ws, const std::string& keys, ScriptOptions options) {
  // Counts across all workspaces in this process, so a second run writes run2.keys and leaves the
  // first run's files alone.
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
  // The inherited COMSPEC is already gone, so this entry does not compete with an older one.
  if (options.comspec) env.push_back("COMSPEC=" + *options.comspec);

  ProcessRun process = RunProcess(std::move(args), ws.work(), std::move(env), ws.out(), tag,
                                  options.hangGuardSeconds);
  run.status = process.status;
  run.out = std::move(process.out);
  run.err = std::move(process.err);
  // Without --text no file is there to read; ReadFile then gives "" and the screen has no rows.
  run.screen = SplitLines(ReadFile(textPath));
  return run;
}

ProgramRun RunInProcess(const Workspace& ws, const std::string& keys, ProgramOptions options) {
  ProgramRun run;
  // Declared before the machine, so the directory and COMSPEC are put back only after the machine
  // is destroyed, also when a bad key script throws.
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
      // A snapshot name used twice keeps the later screen.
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

}  // namespace testsupport
