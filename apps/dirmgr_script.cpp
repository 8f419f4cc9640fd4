// dirmgr-script: the directory manager on a headless machine, driven by a key script.
#include <getopt.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "apps/command_line.h"
#include "dirmgr_version.h"
#include "frontends/headless/headless.h"
#include "frontends/headless/screen.h"
#include "frontends/headless/script.h"
#include "host/our_interpreter.h"
#include "host/timer.h"
#include "program/program.h"

namespace {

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
          break;
        }
        std::cerr << "dirmgr-script: unknown adapter '" << optarg << "'\n";
        apps::Refused("dirmgr-script");
        return std::nullopt;
      case 'k':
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

// Far more than any script types, and little enough to hold: a script read from an
// endless source (a device, a FIFO that is never closed) stops here instead of taking all
// the memory.
constexpr std::size_t kMaxKeyScript = 1 << 20;

enum class ReadResult { Ok, Failed, TooLong };

ReadResult ReadKeyScript(const std::string& path, std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return ReadResult::Failed;
  // Read through the stream so that a failing read (a directory opens but cannot be read)
  // marks it bad; copying its buffer would end quietly with an empty script.
  char chunk[4096];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    contents.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (contents.size() > kMaxKeyScript) return ReadResult::TooLong;
  }
  return in.bad() ? ReadResult::Failed : ReadResult::Ok;
}

bool WriteText(const host::Frame& frame, const std::string& path) {
  // Standard output is written as a stream: truncating it would lose what came before.
  if (path == "-" || path == "/dev/stdout") {
    std::cout << host::ScreenText(frame) << std::flush;
    return static_cast<bool>(std::cout);
  }
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << host::ScreenText(frame);
  out.flush();
  if (!out) {
    const int error = errno != 0 ? errno : EIO;
    std::cerr << "dirmgr-script: cannot write " << path << ": " << std::strerror(error) << "\n";
    return false;
  }
  return true;
}

bool WritePicture(const host::Frame& frame, const std::string& path) {
  std::string error;
  if (!host::WritePng(frame, path, &error)) {
    std::cerr << "dirmgr-script: cannot write " << path << ": " << error << "\n";
    return false;
  }
  return true;
}

// The snapshot directory is made when missing, but not its parents: a mistyped path must
// not grow a tree of directories somewhere.
bool MakeSnapDir(const std::filesystem::path& dir) {
  if (mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST) return true;
  std::cerr << "dirmgr-script: cannot create " << dir.string() << ": " << std::strerror(errno)
            << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int exitStatus = 0;
  std::optional<Options> options = ParseOptions(argc, argv, exitStatus);
  if (!options) return exitStatus;
  host::NameOurInterpreter(host::EmptyComspec::NamesNone);

  std::vector<host::ScriptItem> script;
  if (!options->keys.empty()) {
    std::string text;
    const ReadResult read = ReadKeyScript(options->keys, text);
    if (read == ReadResult::TooLong) {
      std::cerr << "dirmgr-script: " << options->keys << ": a key script is at most "
                << kMaxKeyScript << " bytes\n";
      return 2;
    }
    if (read == ReadResult::Failed) {
      std::cerr << "dirmgr-script: cannot read " << options->keys << ": " << std::strerror(errno)
                << "\n";
      return 2;
    }
    std::string error;
    std::optional<std::vector<host::ScriptItem>> parsed = host::ParseKeyScript(text, &error);
    if (!parsed) {
      std::cerr << "dirmgr-script: " << options->keys << ": " << error << "\n";
      return 2;
    }
    script = std::move(*parsed);
  }

  // The script feeder below is the keyboard's only key source.
  host::HeadlessMachine headless(options->adapter, host::HeadlessMachine::KeySource::Outside);
  host::SteadyTimer steadyTimer;
  host::Timer& timer = options->realTime ? static_cast<host::Timer&>(steadyTimer)
                                         : static_cast<host::Timer&>(headless.timer);
  host::Machine machine{headless.video, headless.keyboard, timer, headless.dos};

  bool written = true;
  std::filesystem::path snapDir(options->snapDir);
  std::optional<bool> snapDirMade;  // tried at the first snapshot, and said so once
  host::ScriptFeeder feeder(headless.keyboard, std::move(script), [&](const std::string& name) {
    if (!snapDirMade) snapDirMade = MakeSnapDir(snapDir);
    if (!*snapDirMade) {
      written = false;
      return;
    }
    host::Frame frame = headless.video.frame(false);
    written &= WriteText(frame, (snapDir / (name + ".txt")).string());
    written &= WritePicture(frame, (snapDir / (name + ".png")).string());
  });
  feeder.start();

  program::RunResult result = program::RunDirectoryManager(machine);

  if (!result.errorReport.empty()) std::cout << result.errorReport << "\n";
  std::cout << (result.halted ? "waiting" : "ended") << std::endl;

  host::Frame frame = headless.video.frame(false);
  if (!options->text.empty()) written &= WriteText(frame, options->text);
  if (!options->png.empty()) written &= WritePicture(frame, options->png);
  return written ? 0 : 1;
}
