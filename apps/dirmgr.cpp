// dirmgr: the directory manager in the user's terminal.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/machine.h"
#include "host/terminal/terminal.h"
#include "program/program.h"

namespace {

constexpr const char* kUsage =
    "usage: dirmgr [--help | --version]\n"
    "\n"
    "A full-screen directory and file manager for the terminal. It works in the current\n"
    "directory: the display mode is kept in CONFIG.DTA there, the notices ASPMSG.HLP,\n"
    "WTY.HLP and SWR.HLP are shown from there, and commands run through the interpreter\n"
    "named by COMSPEC (the dircmd beside dirmgr when COMSPEC is unset or empty).\n"
    "It takes no other arguments.\n"
    "\n"
    "  --help     show this summary and exit\n"
    "  --version  show the version and exit\n";

// Without a COMSPEC the program could run no command: name our interpreter, found beside
// this executable when installed, or in the build tree's interpreter/ directory.
void NameOurInterpreter() {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec != nullptr && *comspec != '\0') return;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  for (const std::filesystem::path& candidate :
       {self.parent_path() / "dircmd", self.parent_path() / ".." / "interpreter" / "dircmd"}) {
    if (access(candidate.c_str(), X_OK) == 0) {
      setenv("COMSPEC", std::filesystem::weakly_canonical(candidate, ec).c_str(), 1);
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is drawn or created.
  const auto is = [&](int i, const char* flag) { return std::strcmp(argv[i], flag) == 0; };
  if (argc == 2 && (is(1, "--help") || is(1, "--version"))) {
    std::fputs(is(1, "--help") ? kUsage : "dirmgr " DIRMGR_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;  // a full disk is not a success
  }
  if (argc > 1) {
    const char* extra = argc > 2 && (is(1, "--help") || is(1, "--version")) ? argv[2] : argv[1];
    std::fprintf(
        stderr, "dirmgr: unexpected argument '%s'; dirmgr takes only --help or --version\n", extra);
    return 2;
  }
  NameOurInterpreter();
  host::Video video(host::Adapter::Vga);
  host::Keyboard keyboard;
  host::SteadyTimer timer;
  host::Dos dos;
  return term::RunInTerminal(video, keyboard, [&] {
    const program::RunResult result =
        program::RunDirectoryManager(host::Machine{video, keyboard, timer, dos});
    return term::ProgramOutcome{result.exitCode, result.errorReport};
  });
}
