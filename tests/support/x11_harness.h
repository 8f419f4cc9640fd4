#pragma once
// Shared by the tests that run dirmgr in a real X terminal: an Xvfb of our own whose screen
// is a file (-fbdir), programs started in it with their output kept for the failure message,
// and the screenshot read back from that file.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontends/headless/screen.h"
#include "tests/support/dirmgr_harness.h"
#include "tests/support/eventually.h"

namespace testsupport {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// `argv` in `dir` with `env` added to ours; stdin is /dev/null, stdout and stderr go to `log`,
// and `keepFd` (when not -1) stays open in it under its number.
pid_t StartLogged(const std::vector<std::string>& argv, const fs::path& dir, const fs::path& log,
                  const std::vector<std::string>& env = {}, int keepFd = -1);

// An X server on the first free display, its screen kept in `fbdir`/Xvfb_screen0. Keys do
// not repeat: on a busy machine the release of a typed key can come later than the repeat
// delay, and one key would then be typed several times.
struct Xvfb {
  pid_t pid = -1;
  std::string display;  // ":N", empty when it did not start
};

Xvfb StartXvfb(const fs::path& fbdir, const fs::path& log, const std::string& size);

// The top left `width` x `height` of a screenshot in XWD format (Xvfb's frame buffer file,
// or xwd's of one window); 0 for the picture's own width or height.
std::optional<host::Image> ReadXwd(const fs::path& path, int width = 0, int height = 0);

// dirmgr-script's pictures of `snaps`, taken in turn with one key between them, in a
// directory that holds what the program needs (notices, CONFIG.DTA).
std::vector<host::Image> ScriptPictures(const fs::path& dir, const std::vector<std::string>& snaps);

}  // namespace testsupport
