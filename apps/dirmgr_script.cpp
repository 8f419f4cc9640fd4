// dirmgr-script: the directory manager on a headless machine, driven by a key script.
#include <getopt.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "apps/command_line.h"
#include "dirmgr_version.h"
#include "frontends/headless/headless.h"
#include "frontends/headless/script.h"
#include "frontends/headless/script_files.h"
#include "host/our_interpreter.h"
#include "host/timer.h"
#include "program/program.h"

namespace {

// Runs the directory manager without a screen and reports how it ended. ParseOptions turns the
// command line into Options or an exit status; main then loads the key script, builds the headless
// machine and starts a feeder that supplies the keys and calls back for snapshots. After the run
// the outcome goes to standard output, and the last frame to the files asked for. The flag
// `written` gathers failures from the snapshots and from both final files, and decides the exit
// status.
constexpr const char* kUsage =
    "usage: dirmgr-script [--adapter mono|cga|ega|ega64k|vga] [--keys FILE] [--text FILE|-]\n"
    "                     [--png FILE] [--snap-dir DIR] [--real-time]\n"
    "       dirmgr-script --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "Runs the directory manager on an in-memory PC: keys from a script, the screen\n"
    "written as text (UTF-8) and as a PNG picture. Prints \"ended\" or \"waiting\" at the\n"
    "end, after the error report line when there was one.\n"
    "\n"
    "  --adapter NAME  the display adapter (default vga)\n"
    "  --keys FILE     the key script\n"
    "  --text FILE     the last screen as text; - is standard output\n"
    "  --png FILE      the last screen as a picture\n"
    "  --snap-dir DIR  where {SNAP name} writes name.txt and name.png (default .);\n"
    "                  DIR itself is created when missing, its parent must exist\n"
    "  --real-time     delays wait for the real clock\n"
    "  -h, --help      show this summary and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Relative paths are taken in the directory dirmgr-script was started in. Commands run\n"
    "through COMSPEC; when it is unset, the dircmd beside dirmgr-script, as for dirmgr.\n"
    "An empty COMSPEC names no interpreter: then every command fails with error 5.\n";

// A path to write to, taken against the directory the program was started in: the program
// may change its directory before the file is written. Standard output stays itself.
std::string FromStartDirectory(const std::string& path) {
  // An empty path must stay empty, because main takes it to mean that no such file is wanted.
  // Started in /tmp, "out.txt" becomes "/tmp/out.txt"; the file need not exist yet.
  if (path.empty() || path == "-" || path == "/dev/stdout") return path;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.string();
}

struct Options {
  host::Adapter adapter = host::Adapter::Vga;
  std::string keys;
  std::string text;
  std::string png;
  // Evaluated when ParseOptions creates its Options, before the program runs, so the default is
  // also fixed to the start directory.
  std::string snapDir = FromStartDirectory(".");
  bool realTime = false;
};

constexpr option kOptions[] = {
    {"adapter", required_argument, nullptr, 'a'},
    {"help", no_argument, nullptr, 'h'},
    {"keys", required_argument, nullptr, 'k'},
    {"png", required_argument, nullptr, 'p'},
    {"real-time", no_argument, nullptr, 'r'},
    {"snap-dir", required_argument, nullptr, 's'},
    {"text", required_argument, nullptr, 't'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Options, or nullopt after a message: `exitStatus` tells how to end (0 after --help or
// --version, 1 when that could not be written, 2 after a bad option).
std::optional<Options> ParseOptions(int argc, char** argv, int& exitStatus) {
  Options options;
  // Preset for the refusals below, which only print and return nullopt; --help and --version
  // overwrite it.
  exitStatus = 2;
  argv[0] = const_cast<char*>("dirmgr-script");  // getopt_long's messages name it so
  for (int c; (c = getopt_long(argc, argv, "h", kOptions, nullptr)) != -1;) {
    switch (c) {
      case 'h':
        exitStatus = apps::Answer(std::string(kUsage) + kHelp);
        return std::nullopt;
      case 'V':
        exitStatus = apps::Answer("dirmgr-script " DIRMGR_VERSION "\n");
        return std::nullopt;
      case 'a':
        if (std::optional<host::Adapter> adapter = host::ParseAdapter(optarg)) {
          options.adapter = *adapter;
          // Leaves the switch, not just the if, so the refusal below is reached only for an
          // unknown name.
          break;
        }
        std::cerr << "dirmgr-script: unknown adapter '" << optarg << "'\n";
        apps::Refused("dirmgr-script");
        return std::nullopt;
      case 'k':
        // Kept as given, unlike the output paths: main loads the script before the program can
        // change directory.
        options.keys = optarg;
        break;
      case 't':
        options.text = FromStartDirectory(optarg);
        break;
      case 'p':
        options.png = FromStartDirectory(optarg);
        break;
      case 's':
        options.snapDir = FromStartDirectory(optarg);
        break;
      case 'r':
        options.realTime = true;
        break;
      default:
        apps::Refused("dirmgr-script");
        return std::nullopt;
    }
  }
  if (optind < argc) {
    apps::RefuseArgument("dirmgr-script", argv[optind]);
    return std::nullopt;
  }
  return options;
}

void Say(const std::string& message) {
  if (!message.empty()) std::cerr << "dirmgr-script: " << message << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  int exitStatus = 0;
  std::optional<Options> options = ParseOptions(argc, argv, exitStatus);
  if (!options) return exitStatus;
  // NamesNone is what sets this call apart from dirmgr's: an empty COMSPEC stands for no
  // interpreter here, as the help text says.
  host::NameOurInterpreter(host::EmptyComspec::NamesNone);

  std::vector<host::ScriptItem> script;
  if (!options->keys.empty()) {
    std::string error;
    std::optional<std::vector<host::ScriptItem>> loaded = host::LoadKeyScript(options->keys, error);
    if (!loaded) {
      Say(error);
      // A script that cannot be loaded ends like a bad option, with 2, before any machine exists;
      // 1 is left for output that could not be written.
      return 2;
    }
    script = std::move(*loaded);
  }

  // The script feeder below is the keyboard's only key source.
  host::HeadlessMachine headless(options->adapter, host::HeadlessMachine::KeySource::Outside);
  host::SteadyTimer steadyTimer;
  // The casts give both branches the common base type, so the reference binds to the chosen timer
  // itself. Both timers are locals of main and outlive the run.
  host::Timer& timer = options->realTime ? static_cast<host::Timer&>(steadyTimer)
                                         : static_cast<host::Timer&>(headless.timer);
  host::Machine machine{headless.video, headless.keyboard, timer, headless.dos};

  bool written = true;
  host::SnapshotFiles snapshots{std::filesystem::path(options->snapDir)};
  // The callback holds references to `written`, `snapshots` and `headless`, so these must be
  // declared before the feeder and outlive it.
  host::ScriptFeeder feeder(headless.keyboard, std::move(script), [&](const std::string& name) {
    std::vector<std::string> errors;
    // With &= one failed snapshot is remembered: true, false, true still leaves `written` false.
    written &= snapshots.write(headless.video.frame(false), name, errors);
    for (const std::string& error : errors) Say(error);
  });
  // Has to come before the run, which takes its keys from this feeder alone.
  feeder.start();

  program::RunResult result = program::RunDirectoryManager(machine);

  if (!result.errorReport.empty()) std::cout << result.errorReport << "\n";
  // The flush puts these lines out before any screen text that --text - sends to standard output.
  std::cout << (result.halted ? "waiting" : "ended") << std::endl;

  // Taken once after the run, so the text and the picture show the same screen.
  host::Frame frame = headless.video.frame(false);
  std::string error;
  if (!options->text.empty() && !host::WriteScreenText(frame, options->text, error)) {
    Say(error);
    written = false;
  }
  // Drops a message left by the text file, so that it cannot be reported for the picture.
  error.clear();
  if (!options->png.empty() && !host::WriteScreenPicture(frame, options->png, error)) {
    Say(error);
    written = false;
  }
  // Tells only whether the output was written; an error report from the program itself does not
  // change it.
  return written ? 0 : 1;
}
