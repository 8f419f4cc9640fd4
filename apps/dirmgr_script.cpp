// dirmgr-script: the directory manager on a headless machine, driven by a key script.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "host/headless/screen.h"
#include "host/headless/script.h"
#include "host/timer.h"
#include "program/program.h"

namespace {

constexpr const char* kUsage =
    "usage: dirmgr-script [--adapter mono|cga|ega|ega64k|vga] [--keys FILE] [--text FILE|-]\n"
    "                     [--png FILE] [--snap-dir DIR] [--real-time]\n";

struct Options {
  host::Adapter adapter = host::Adapter::Vga;
  std::string keys;
  std::string text;
  std::string png;
  std::string snapDir = ".";
  bool realTime = false;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--real-time") {
      options.realTime = true;
      continue;
    }
    if (arg != "--adapter" && arg != "--keys" && arg != "--text" && arg != "--png" &&
        arg != "--snap-dir") {
      std::cerr << "dirmgr-script: unknown option '" << arg << "'\n" << kUsage;
      return std::nullopt;
    }
    if (i + 1 >= argc) {
      std::cerr << "dirmgr-script: " << arg << " needs a value\n" << kUsage;
      return std::nullopt;
    }
    std::string value = argv[++i];
    if (arg == "--adapter") {
      std::optional<host::Adapter> adapter = host::ParseAdapter(value);
      if (!adapter) {
        std::cerr << "dirmgr-script: unknown adapter '" << value << "'\n" << kUsage;
        return std::nullopt;
      }
      options.adapter = *adapter;
    } else if (arg == "--keys") {
      options.keys = value;
    } else if (arg == "--text") {
      options.text = value;
    } else if (arg == "--png") {
      options.png = value;
    } else {
      options.snapDir = value;
    }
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
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << host::ScreenText(frame);
  out.flush();
  if (!out) {
    std::cerr << "dirmgr-script: cannot write " << path << "\n";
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

}  // namespace

int main(int argc, char** argv) {
  std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) return 2;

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

  host::HeadlessMachine headless(options->adapter);
  host::SteadyTimer steadyTimer;
  host::Timer& timer = options->realTime ? static_cast<host::Timer&>(steadyTimer)
                                         : static_cast<host::Timer&>(headless.timer);
  host::Machine machine{headless.video, headless.keyboard, timer, headless.dos};

  bool written = true;
  std::filesystem::path snapDir(options->snapDir);
  host::ScriptFeeder feeder(headless.keyboard, std::move(script), [&](const std::string& name) {
    std::error_code ec;
    std::filesystem::create_directories(snapDir, ec);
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
