// dirmgr: the directory manager in the user's terminal.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/machine.h"
#include "host/terminal/terminal.h"
#include "program/program.h"

namespace {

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

int main() {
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
