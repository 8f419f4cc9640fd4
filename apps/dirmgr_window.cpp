// dirmgr-window: the directory manager in a window of its own.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/machine.h"
#include "host/our_interpreter.h"
#include "host/window/window.h"
#include "program/program.h"

namespace {

constexpr const char* kUsage =
    "usage: dirmgr-window [--scale N] [--fullscreen]\n"
    "       dirmgr-window --help | --version\n";

constexpr const char* kHelp =
    "Shows the directory manager in a window, as the PC's monitor showed it.\n"
    "  --scale N     each pixel as exactly N by N (1 to 16); default: the monitor's 4:3\n"
    "                shape at the largest size that fits the screen\n"
    "  --fullscreen  start full screen; Alt+Enter switches at any time\n"
    "  --help        show this help and end\n"
    "  --version     show the version and end\n";

// Gives the exit status to end with at once, or -1 to run with `options`.
int ParseOptions(int argc, char** argv, win::WindowOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("dirmgr-window %s\n", DIRMGR_VERSION);
      return 0;
    }
    if (arg == "--fullscreen") {
      options.fullscreen = true;
    } else if (arg == "--scale" && i + 1 < argc) {
      const std::string value = argv[++i];
      char* end = nullptr;
      const long scale = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || scale < 1 || scale > 16) {
        std::fprintf(stderr,
                     "dirmgr-window: --scale needs a whole number from 1 to 16, not '%s'\n%s",
                     value.c_str(), kUsage);
        return 2;
      }
      options.scale = static_cast<int>(scale);
    } else {
      std::fprintf(stderr, "dirmgr-window: %s '%s'\n%s",
                   arg == "--scale" ? "a value is missing after" : "unknown option", arg.c_str(),
                   kUsage);
      return 2;
    }
  }
  return -1;
}

}  // namespace

// Under the leak checker: the desktop's libraries that SDL loads for the window (input
// methods, D-Bus) keep allocations to the end and are unloaded by then, so their leaks
// cannot be placed or suppressed. Memory errors are still reported; the program's own
// memory is leak-checked through dirmgr and dirmgr-script, which share all of it.
extern "C" const char* __lsan_default_options() {
  return "detect_leaks=0";
}

int main(int argc, char** argv) {
  win::WindowOptions options;
  if (const int status = ParseOptions(argc, argv, options); status >= 0) return status;
  host::NameOurInterpreter();
  host::Video video(host::Adapter::Vga);
  host::Keyboard keyboard;
  host::SteadyTimer timer;
  host::Dos dos;
  return win::RunInWindow(video, keyboard, options, [&] {
    const program::RunResult result =
        program::RunDirectoryManager(host::Machine{video, keyboard, timer, dos});
    return win::ProgramOutcome{result.exitCode, result.halted, result.commandInterrupted,
                               result.errorReport};
  });
}
