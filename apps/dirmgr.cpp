// dirmgr: the directory manager in the user's terminal.
#include "host/machine.h"
#include "host/our_interpreter.h"
#include "host/terminal/terminal.h"
#include "program/program.h"

int main() {
  host::NameOurInterpreter();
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
