#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "frontends/shell.h"
#include "host/keyboard.h"
#include "host/video.h"

namespace win {

// A square picture of `size` x `size` 0xAARRGGBB pixels, row after row.
struct WindowIcon {
  int size = 0;
  const uint32_t* pixels = nullptr;
};

struct WindowOptions {
  int scale = 0;  // each pixel shown as scale x scale; 0: the monitor's 4:3 shape
  bool fullscreen = false;
  WindowIcon icon;  // the window's own, for the title bar and the task list
};

// The exit status of a hang-up that ended a running command: what a shell reports for a
// program that SIGHUP ended.
inline constexpr int kHangUpStatus = 129;

// Runs `program` on its own thread with a window as the machine's display and keyboard,
// and returns the process's exit status:
// - the program's own status when it ends by itself (the window closes with it; an error
//   report is also written to standard error, since the screen that showed it is gone);
// - when the window is closed (the window manager's close request), the keyboard closes as
//   on a hang-up: a running command gets SIGHUP and the program stops at its next wait.
//   The status is then 0, or kHangUpStatus when a command had to be ended.
// The window waits on events: it draws when the video model reports a change (at most once
// per refresh) and when the blink phase changes something shown, and is idle otherwise.
// Without a display it says so on standard error and returns 1 without starting the program.
int RunInWindow(host::Video& video, host::Keyboard& keyboard, const WindowOptions& options,
                const std::function<frontend::ProgramOutcome()>& program);

// The window's title for the current directory `directory` (bytes as the system has them):
// the program's name and the directory, shown as UTF-8 with control characters and bytes
// that are no UTF-8 made visible, so that no name can garble the title bar.
std::string WindowTitle(std::string_view directory);

}  // namespace win
