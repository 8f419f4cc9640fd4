// dirmgr-window: the directory manager in a window of its own.
#include <getopt.h>

#include <cstdlib>
#include <string>

#include "apps/command_line.h"
#include "dirmgr_version.h"
#include "frontends/window/window.h"
#include "host/machine.h"
#include "host/our_interpreter.h"
#include "program/program.h"

namespace {

constexpr const char* kUsage =
    "usage: dirmgr-window [--scale N] [--fullscreen] [--home]\n"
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
    "  --home        start in the program's own folder, $XDG_DATA_HOME/dirmgr\n"
    "                (~/.local/share/dirmgr), made with the notices on first use\n"
    "  -h, --help    show this summary and exit\n"
    "  --version     show the version and exit\n";

constexpr option kOptions[] = {
    {"fullscreen", no_argument, nullptr, 'f'}, {"help", no_argument, nullptr, 'h'},
    {"home", no_argument, nullptr, 'H'},       {"scale", required_argument, nullptr, 's'},
    {"version", no_argument, nullptr, 'V'},    {nullptr, 0, nullptr, 0},
};

// Gives the exit status to end with at once (0 after --help or --version, 1 when that could
// not be written, 2 after a bad option), or -1 to run with `options`.
int ParseOptions(int argc, char** argv, win::WindowOptions& options, bool& home) {
  argv[0] = const_cast<char*>("dirmgr-window");  // getopt_long's messages name it so
  for (int c; (c = getopt_long(argc, argv, "h", kOptions, nullptr)) != -1;) {
    switch (c) {
      case 'h':
        return apps::Answer(std::string(kUsage) + kHelp);
      case 'V':
        return apps::Answer("dirmgr-window " DIRMGR_VERSION "\n");
      case 'f':
        options.fullscreen = true;
        break;
      case 'H':
        home = true;
        break;
      case 's': {
        const std::string value = optarg;
        char* end = nullptr;
        const long scale = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || scale < 1 || scale > 16) {
          std::fprintf(stderr,
                       "dirmgr-window: --scale needs a whole number from 1 to 16, not '%s'\n",
                       value.c_str());
          return apps::Refused("dirmgr-window");
        }
        options.scale = static_cast<int>(scale);
        break;
      }
      default:
        return apps::Refused("dirmgr-window");
    }
  }
  if (optind < argc) return apps::RefuseArgument("dirmgr-window", argv[optind]);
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
  bool home = false;
  if (const int status = ParseOptions(argc, argv, options, home); status >= 0) return status;
#ifdef DIRMGR_WINDOW_ICON
  options.icon = kWindowIcon;
#endif
  // Settled before --home changes the directory a relative COMSPEC is taken in.
  host::NameOurInterpreter();
  if (home && !apps::EnterHome("dirmgr-window")) return 1;
  host::Video video(host::Adapter::Vga);
  host::Keyboard keyboard;
  host::SteadyTimer timer;
  host::Dos dos;
  std::string words;
  const int status = win::RunInWindow(video, keyboard, options, [&] {
    const program::RunResult result =
        program::RunDirectoryManager(host::Machine{video, keyboard, timer, dos});
    words = result.errorInWords;
    return frontend::ProgramOutcome{result.exitCode, result.halted, result.commandInterrupted,
                                    result.errorReport};
  });
  apps::SayWhatTheReportMeans("dirmgr-window", words);
  return status;
}
