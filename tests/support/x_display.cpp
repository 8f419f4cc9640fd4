/*
 * Looks programs up on PATH, starts and stops child processes, and ties an X server to the
 * lifetime of an object. The Xvfb constructor starts the server with Spawn and waits on a pipe for
 * its display number; the destructor passes the pid to Stop. If no attempt succeeds, display_
 * stays empty. ReadXwd uses none of that state: it decodes a screenshot from any path it is given.
 */
#include "tests/support/x_display.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  // An unset PATH gives no entries, so nothing is found. An empty entry between two colons leaves
  // the bare name, which is looked up in the current directory.
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

pid_t Spawn(const std::vector<std::string>& argv, const fs::path& dir, int keepFd) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The child leaves through _exit, so it neither runs the parent's exit handlers nor flushes
    // its copied stdio buffers.
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // Closes inherited descriptors from 3 to 255, among them the read end of the caller's pipe;
    // keepFd survives under its own number, and -1 keeps none.
    for (int fd = 3; fd < 256; ++fd) {
      if (fd != keepFd) close(fd);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

void Stop(pid_t pid) {
  // A failed fork gives -1, and kill would take -1 as every process it may signal and 0 as the
  // caller's own group.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Polls for up to 100 x 20 ms, about two seconds, before SIGKILL; either way waitpid reaps the
  // child, so no zombie stays.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(20ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

Xvfb::Xvfb(const fs::path& fbDir, int width, int height) {
  // Servers started at the same moment (other tests, other users) may race for a display
  // number; the loser gives up at once, so it is tried again.
  for (int attempt = 0; attempt < 5 && display_.empty(); ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100 * attempt));
    int displayPipe[2];
    if (pipe(displayPipe) != 0) return;
    // The depth of 24 is stored by Xvfb in 32 bits a pixel, the one layout ReadXwd accepts.
    pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-fbdir", fbDir.string(),
                  "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
                  "-nolisten", "tcp", "-nocursor"},
                 fbDir, displayPipe[1]);
    // With the parent's copy closed, a server that exits without answering ends the read instead
    // of leaving it blocked.
    close(displayPipe[1]);
    char number[16] = {};
    const ssize_t got = read(displayPipe[0], number, sizeof number - 1);
    close(displayPipe[0]);
    if (got > 1) {
      display_ = ":" + std::string(number, static_cast<std::size_t>(got - 1));
    } else {
      Stop(pid_);
      // Leaves nothing for the destructor to stop if this was the last attempt.
      pid_ = -1;
    }
  }
}

Xvfb::~Xvfb() {
  Stop(pid_);
}

std::optional<host::Image> ReadXwd(const fs::path& path, int width, int height) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string data = s.str();
  if (data.size() < 100) return std::nullopt;
  auto be32 = [&](std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
  };
  const uint32_t headerSize = be32(0), fileWidth = be32(16), fileHeight = be32(20),
                 byteOrder = be32(28), bitsPerPixel = be32(44);
  const uint32_t bytesPerLine = be32(48), redMask = be32(56), greenMask = be32(60),
                 blueMask = be32(64), colours = be32(76);
  if (bitsPerPixel != 32) return std::nullopt;
  if (width == 0) width = static_cast<int>(fileWidth);
  if (height == 0) height = static_cast<int>(fileHeight);
  if (width > static_cast<int>(fileWidth) || height > static_cast<int>(fileHeight)) {
    return std::nullopt;
  }
  const std::size_t start = headerSize + colours * 12;
  // Only the rows asked for have to be present, so a crop from the top can be read from a file
  // that is cut short below it.
  if (data.size() < start + static_cast<std::size_t>(height) * bytesPerLine) return std::nullopt;
  auto channel = [](uint32_t v, uint32_t mask) {
    while (mask && !(mask & 1)) v >>= 1, mask >>= 1;
    return static_cast<uint8_t>(v & mask);
  };
  host::Image image{width, height, {}};
  image.pixels.reserve(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows advance by the file's own line length, not width * 4, so crops and padded lines stay
      // aligned.
      const auto* p =
          reinterpret_cast<const unsigned char*>(data.data() + start + y * bytesPerLine + x * 4);
      // Byte order 0 puts the least significant byte first: 40 80 c0 00 reads as 0x00c08040, which
      // masks ff0000, ff00 and ff split into 192, 128 and 64.
      const uint32_t v = byteOrder == 0
                             ? (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24)
                             : (static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
      image.pixels.push_back(
          host::Rgb{channel(v, redMask), channel(v, greenMask), channel(v, blueMask)});
    }
  }
  return image;
}

}  // namespace testsupport
