#pragma once
// Real X programs for the end-to-end tests: an Xvfb server, processes started on it, and
// screenshots in the XWD format that Xvfb's frame buffer file and xwd(1) write.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/headless/screen.h"

namespace testsupport {

// Whether `name` is an executable in a directory of PATH.
bool OnPath(const std::string& name);

// Starts `argv` (looked up on PATH) in `dir` with standard input, output and error on
// /dev/null and every other descriptor closed but `keepFd`. Gives the process id.
pid_t Spawn(const std::vector<std::string>& argv, const std::filesystem::path& dir,
            int keepFd = -1);
// SIGTERM, then SIGKILL after two seconds; the process is reaped either way.
void Stop(pid_t pid);

// An Xvfb server of `width`x`height`x24 pixels that keeps its frame buffer in an XWD file
// in `fbDir` (`fbDir`/Xvfb_screen0); stopped when this goes.
class Xvfb {
 public:
  Xvfb(const std::filesystem::path& fbDir, int width, int height);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool started() const { return !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The top left `width`x`height` pixels of an XWD file with 32 bits per pixel (0: the whole
// picture), or nullopt when it is not such a file or is too short.
std::optional<host::Image> ReadXwd(const std::filesystem::path& path, int width = 0,
                                   int height = 0);

}  // namespace testsupport
