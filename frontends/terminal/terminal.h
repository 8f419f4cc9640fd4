#pragma once
#include <functional>

#include "frontends/shell.h"
#include "host/keyboard.h"
#include "host/video.h"

namespace term {

// Runs `program` on its own thread with the user's terminal as the machine's display and
// keyboard, and returns the process's exit status. The terminal is put in raw mode with the
// cursor hidden and given back as it was on every way out: the program's end, Ctrl+C (the
// program ends through its break handling), SIGTERM and SIGHUP (the keyboard closes, so the
// program stops at its next wait), Ctrl+Z (suspended and redrawn on resume) and a crash.
// Keys typed while the window is too small to show the screen are held, in order, until
// the screen has been drawn again. Without a terminal on standard input and output, or with
// TERM=dumb, it says so, draws nothing and returns 1 without starting the program.
int RunInTerminal(host::Video& video, host::Keyboard& keyboard,
                  const std::function<frontend::ProgramOutcome()>& program);

}  // namespace term
