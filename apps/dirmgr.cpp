// dirmgr: the directory manager in the user's terminal.
#include <getopt.h>

#include <string>

#include "apps/command_line.h"
#include "dirmgr_version.h"
#include "frontends/terminal/terminal.h"
#include "host/machine.h"
#include "host/our_interpreter.h"
#include "program/program.h"

namespace {

// Reads the options, then runs the directory manager on a machine made of a VGA video, a keyboard,
// a steady timer and a Dos object. main gives the terminal front end a callback that does the run
// and hands back the exit code and error report. The error in words takes a side path: it is kept
// in a local of main and printed once the front end has returned.
constexpr const char* kUsage =
    "usage: dirmgr [--home]\n"
    "       dirmgr --help | --version\n"
    "\n"
    "A full-screen directory and file manager for the terminal. It works in the current\n"
    "directory: the display mode is kept in CONFIG.DTA there, the notices ASPMSG.HLP,\n"
    "WTY.HLP and SWR.HLP are shown from there, and commands run through the interpreter\n"
    "named by COMSPEC (the dircmd beside dirmgr when COMSPEC is unset or empty).\n"
    "\n"
    "  --home     start in the program's own folder, $XDG_DATA_HOME/dirmgr\n"
    "             (~/.local/share/dirmgr), made with the notices on first use\n"
    "  -h, --help show this summary and exit\n"
    "  --version  show the version and exit\n";

// Only h is also in the short option string, so -H and -V are refused while --home and --version
// work. The zero row ends the table for getopt_long.
constexpr option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"home", no_argument, nullptr, 'H'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

int main(int argc, char** argv) {
  // Everything before anything is drawn or created. getopt_long names the program by argv[0].
  argv[0] = const_cast<char*>("dirmgr");
  bool home = false;
  for (int c; (c = getopt_long(argc, argv, "h", kOptions, nullptr)) != -1;) {
    switch (c) {
      case 'h':
        return apps::Answer(kUsage);
      case 'V':
        return apps::Answer("dirmgr " DIRMGR_VERSION "\n");
      case 'H':
        home = true;
        break;
      default:
        return apps::Refused("dirmgr");
    }
  }
  if (optind < argc) return apps::RefuseArgument("dirmgr", argv[optind]);

  // Settled before --home changes the directory a relative COMSPEC is taken in.
  host::NameOurInterpreter();
  if (home && !apps::EnterHome("dirmgr")) return 1;
  host::Video video(host::Adapter::Vga);
  host::Keyboard keyboard;
  host::SteadyTimer timer;
  host::Dos dos;
  // Lives outside the callback, which fills it by reference, because the run's result is gone when
  // RunInTerminal returns.
  std::string words;
  const int status = term::RunInTerminal(video, keyboard, [&] {
    const program::RunResult result =
        program::RunDirectoryManager(host::Machine{video, keyboard, timer, dos});
    words = result.errorInWords;
    return frontend::ProgramOutcome{.exitCode = result.exitCode, .errorReport = result.errorReport};
  });
  apps::SayWhatTheReportMeans("dirmgr", words);
  return status;
}
