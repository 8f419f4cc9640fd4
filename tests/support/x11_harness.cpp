/*
 * Starts an X server and other programs with their output kept in a log, and turns what they drew
 * into images. StartXvfb launches its server through StartLogged and learns the display number
 * over a pipe; ReadXwd decodes the screen file that server keeps. The returned Xvfb is a plain
 * struct with no destructor, so whoever receives it has to stop the process. ScriptPictures takes
 * another path: it runs a command to its end and loads the PNG files left behind.
 */
#include "tests/support/x11_harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace testsupport {

using namespace std::chrono_literals;

pid_t StartLogged(const std::vector<std::string>& argv, const fs::path& dir, const fs::path& log,
                  const std::vector<std::string>& env, int keepFd) {
  SpawnOptions options;
  options.argv = argv;
  options.env = EnvironmentWith(env);
  options.workDir = dir;
  // Appending lets repeated server attempts and several programs share one log without overwriting
  // each other.
  options.out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  options.err = options.out;
  if (keepFd >= 0) options.moreFds = {{keepFd, keepFd}};
  const pid_t pid = Spawn(options);
  if (options.out >= 0) close(options.out);
  return pid;
}

Xvfb StartXvfb(const fs::path& fbdir, const fs::path& log, const std::string& size) {
  Xvfb x;
  // Servers started at the same moment (other tests, other users of the machine) may race
  // for a display number; the loser gives up at once, so it is tried again.
  for (int attempt = 0; attempt < 5 && x.display.empty(); ++attempt) {
    // Waits 100, 200, 300 and 400 ms before the second to fifth attempts.
    if (attempt > 0) std::this_thread::sleep_for(100ms * attempt);
    int displayPipe[2];
    if (pipe(displayPipe) != 0) return x;
    std::vector<std::string> argv = {"Xvfb",   "-displayfd",   std::to_string(displayPipe[1]),
                                     "-fbdir", fbdir.string(), "-screen",
                                     "0",      size,           "-nolisten",
                                     "tcp",    "-nocursor",    "-r"};
    x.pid = StartLogged(argv, fbdir.parent_path(), log, {}, displayPipe[1]);
    // The parent's write end has to be closed before reading: while it is open, a server that dies
    // brings no end of file and the loop below would block for good.
    close(displayPipe[1]);
    // Xvfb writes the display's number once it takes connections, and then a newline in a
    // write of its own: read up to the newline, or a read between the two has half the
    // answer.
    std::string number;
    char c = 0;
    while (read(displayPipe[0], &c, 1) == 1 && c != '\n') number += c;
    close(displayPipe[0]);
    // If the server quits early, c is still 0 or the last digit read, so a number without its
    // newline counts as a failure.
    if (c == '\n' && !number.empty()) {
      x.display = ':' + number;
    } else {
      StopChild(x.pid);
      x.pid = -1;
    }
  }
  return x;
}

std::optional<host::Image> ReadXwd(const fs::path& path, int width, int height) {
  const std::string data = ReadFile(path);
  // The last header field read below ends at byte 80, so this check keeps every be32 inside the
  // data.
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
  // Pixels follow the header and a colour table of 12 bytes an entry: a 160-byte header and 256
  // entries put them at 160 + 3072 = 3232.
  const std::size_t start = headerSize + colours * 12;
  if (data.size() < start + static_cast<std::size_t>(height) * bytesPerLine) return std::nullopt;
  // Shifts value and mask together until the mask's lowest set bit is bit 0: 0x123456 under mask
  // 0xff00 becomes 0x34. A zero mask gives 0.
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

std::vector<host::Image> ScriptPictures(const fs::path& dir,
                                        const std::vector<std::string>& snaps) {
  // Snaps a and b give the keys {SNAP a}x{SNAP b}.
  std::string keys;
  for (const std::string& snap : snaps) {
    if (!keys.empty()) keys += 'x';
    keys += "{SNAP " + snap + "}";
  }
  WriteFile(dir / "keys", keys);
  const std::string script = "cd " + dir.string() + " && COMSPEC=" + DIRCMD_PATH + " " +
                             DIRMGR_SCRIPT_PATH + " --keys keys > out.txt";
  std::vector<host::Image> pictures;
  if (std::system(script.c_str()) != 0) return pictures;
  for (const std::string& snap : snaps) {
    // One unreadable picture empties the whole result, so a non-empty one matches snaps index by
    // index.
    std::optional<host::Image> picture = host::ReadPng((dir / (snap + ".png")).string());
    if (!picture) return {};
    pictures.push_back(std::move(*picture));
  }
  return pictures;
}

}  // namespace testsupport
