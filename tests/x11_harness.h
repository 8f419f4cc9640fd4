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
#include "tests/dirmgr_harness.h"
#include "tests/support/eventually.h"

namespace x11 {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// `argv` in `dir` with `env` added to ours; stdin is /dev/null, stdout and stderr go to `log`.
inline pid_t Spawn(const std::vector<std::string>& argv, const fs::path& dir, const fs::path& log,
                   const std::vector<std::string>& env = {}, int keepFd = -1) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_RDONLY);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(null, 0);
    dup2(out, 1);
    dup2(out, 2);
    for (int fd = 3; fd < 256; ++fd) {
      if (fd != keepFd) close(fd);
    }
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// True once `pid` (a child of ours) has ended; it is reaped then.
inline bool Ended(pid_t pid) {
  return pid <= 0 || waitpid(pid, nullptr, WNOHANG) == pid;
}

inline void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (testsupport::Eventually([&] { return Ended(pid); }, 2s)) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// An X server on the first free display, its screen kept in `fbdir`/Xvfb_screen0. Keys do
// not repeat: on a busy machine the release of a typed key can come later than the repeat
// delay, and one key would then be typed several times.
struct Xvfb {
  pid_t pid = -1;
  std::string display;  // ":N", empty when it did not start
};

inline Xvfb StartXvfb(const fs::path& fbdir, const fs::path& log, const std::string& size) {
  Xvfb x;
  // Servers started at the same moment (other tests, other users of the machine) may race
  // for a display number; the loser gives up at once, so it is tried again.
  for (int attempt = 0; attempt < 5 && x.display.empty(); ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(100ms * attempt);
    int displayPipe[2];
    if (pipe(displayPipe) != 0) return x;
    std::vector<std::string> argv = {"Xvfb",   "-displayfd",   std::to_string(displayPipe[1]),
                                     "-fbdir", fbdir.string(), "-screen",
                                     "0",      size,           "-nolisten",
                                     "tcp",    "-nocursor",    "-r"};
    x.pid = Spawn(argv, fbdir.parent_path(), log, {}, displayPipe[1]);
    close(displayPipe[1]);
    // Xvfb writes the display's number once it takes connections, and then a newline in a
    // write of its own: read up to the newline, or a read between the two has half the
    // answer.
    std::string number;
    char c = 0;
    while (read(displayPipe[0], &c, 1) == 1 && c != '\n') number += c;
    close(displayPipe[0]);
    if (c == '\n' && !number.empty()) {
      x.display = ':' + number;
    } else {
      Stop(x.pid);
      x.pid = -1;
    }
  }
  return x;
}

// The top left `width` x `height` of a screenshot in XWD format (Xvfb's frame buffer file,
// or xwd's of one window); 0 for the picture's own width or height.
inline std::optional<host::Image> ReadXwd(const fs::path& path, int width = 0, int height = 0) {
  const std::string data = harness::ReadFile(path);
  if (data.size() < 100) return std::nullopt;
  auto be32 = [&](std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
  };
  const uint32_t headerSize = be32(0), byteOrder = be32(28), bitsPerPixel = be32(44);
  const auto fileWidth = static_cast<int>(be32(16)), fileHeight = static_cast<int>(be32(20));
  if (width == 0) width = fileWidth;
  if (height == 0) height = fileHeight;
  if (width > fileWidth || height > fileHeight) return std::nullopt;
  const uint32_t bytesPerLine = be32(48), redMask = be32(56), greenMask = be32(60),
                 blueMask = be32(64), colours = be32(76);
  if (bitsPerPixel != 32) return std::nullopt;
  const std::size_t start = headerSize + colours * 12;
  if (data.size() < start + static_cast<std::size_t>(height) * bytesPerLine) return std::nullopt;
  auto channel = [](uint32_t v, uint32_t mask) {
    while (mask && !(mask & 1)) v >>= 1, mask >>= 1;
    return static_cast<uint8_t>(v & mask);
  };
  host::Image image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto* p =
          reinterpret_cast<const unsigned char*>(data.data() + start + y * bytesPerLine + x * 4);
      const uint32_t v = byteOrder == 0
                             ? (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24)
                             : (static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
      image.pixels.push_back(
          host::Rgb{channel(v, redMask), channel(v, greenMask), channel(v, blueMask)});
    }
  }
  return image;
}

// dirmgr-script's pictures of `snaps`, taken in turn with one key between them, in a
// directory that holds what the program needs (notices, CONFIG.DTA).
inline std::vector<host::Image> ScriptPictures(const fs::path& dir,
                                               const std::vector<std::string>& snaps) {
  std::string keys;
  for (const std::string& snap : snaps) {
    if (!keys.empty()) keys += 'x';
    keys += "{SNAP " + snap + "}";
  }
  harness::WriteFile(dir / "keys", keys);
  const std::string script = "cd " + dir.string() + " && COMSPEC=" + DIRCMD_PATH + " " +
                             DIRMGR_SCRIPT_PATH + " --keys keys > out.txt";
  std::vector<host::Image> pictures;
  if (std::system(script.c_str()) != 0) return pictures;
  for (const std::string& snap : snaps) {
    std::optional<host::Image> picture = host::ReadPng((dir / (snap + ".png")).string());
    if (!picture) return {};
    pictures.push_back(std::move(*picture));
  }
  return pictures;
}

}  // namespace x11
