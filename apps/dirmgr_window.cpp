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
    "\n"
    "The directory manager of dirmgr in a window of its own, its screen shown as the PC's\n"
    "monitor showed it. It works in the current directory, as dirmgr does, and runs\n"
    "commands through COMSPEC (the dircmd beside it when COMSPEC is unset or empty).\n"
    "\n"
    "  --scale N     each pixel as exactly N by N screen pixels (1 to 16); by default\n"
    "                the monitor's 4:3 shape at the largest size that fits the screen\n"
    "  --fullscreen  start full screen; Alt+Enter switches at any time\n"
    "  --help        show this summary and exit\n"
    "  --version     show the version and exit\n";

// Gives the exit status to end with at once (0 after --help or --version, 1 when that could
// not be written, 2 after a bad option), or -1 to run with `options`.
int ParseOptions(int argc, char** argv, win::WindowOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "--version") {
      if (arg == "--help") {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
      } else {
        std::fputs("dirmgr-window " DIRMGR_VERSION "\n", stdout);
      }
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (arg == "--fullscreen") {
      options.fullscreen = true;
      continue;
    }
    if (arg != "--scale") {
      std::fprintf(stderr, "dirmgr-window: unknown option '%s'\n%s", arg.c_str(), kUsage);
      return 2;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "dirmgr-window: --scale needs a value\n%s", kUsage);
      return 2;
    }
    const std::string value = argv[++i];
    char* end = nullptr;
    const long scale = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || scale < 1 || scale > 16) {
      std::fprintf(stderr, "dirmgr-window: --scale needs a whole number from 1 to 16, not '%s'\n%s",
                   value.c_str(), kUsage);
      return 2;
    }
    options.scale = static_cast<int>(scale);
  }
  return -1;
}

}  // namespace

// Under the leak checker: the desktop's libraries that SDL loads for the window (input
// methods, D-Bus) keep allocations to the end and are unloaded by then, so their leaks
// cannot be placed or suppressed. Memory errors are still reported; the program's own
// memory is leak-checked through dirmgr and dirmgr-script, which share all of it.
#ifdef DIRMGR_WINDOW_ICON
extern const win::WindowIcon kWindowIcon;  // drawn from the mode-9 title at build time
#endif

extern "C" const char* __lsan_default_options() {
  return "detect_leaks=0";
}

int main(int argc, char** argv) {
  win::WindowOptions options;
  if (const int status = ParseOptions(argc, argv, options); status >= 0) return status;
#ifdef DIRMGR_WINDOW_ICON
  options.icon = kWindowIcon;
#endif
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
