// The interpreter's key reader on any bytes from the terminal: every byte is read (none is
// lost, none waits for ever), a byte outside a sequence is the key it types, and a sequence
// gives one key or none.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "host/key.h"
#include "interpreter/keys.h"

using fuzz::Check;

namespace {

// All the bytes are there and the writer gone, so the reader never waits for a byte that
// could still come: a pause is the end of the input.
std::vector<host::Key> ReadAll(std::string_view bytes) {
  int fds[2];
  Check(pipe2(fds, O_CLOEXEC) == 0, "a pipe can be made");
  Check(fcntl(fds[1], F_SETPIPE_SZ, 1 << 20) >= 0 || bytes.size() <= 65536,
        "the pipe holds the input");
  Check(write(fds[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
        "the input fits in the pipe");
  close(fds[1]);
  std::vector<host::Key> keys;
  for (std::size_t guard = 0; guard <= bytes.size(); ++guard) {
    const std::optional<host::Key> key = dircmd::ReadKeyStroke(fds[0]);
    if (!key) break;
    keys.push_back(*key);
  }
  char rest;
  Check(read(fds[0], &rest, 1) == 0, "every byte is read");
  close(fds[0]);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    // The reader tells its channel that it waits for a key: nobody listens here.
    const int channel = open("/dev/null", O_WRONLY | O_CLOEXEC);
    setenv("DIRMGR_CHANNEL", std::to_string(channel).c_str(), 1);
    return true;
  }();
  (void)ready;
  if (size > 65536) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<host::Key> keys = ReadAll(bytes);
  Check(keys.size() <= bytes.size(), "no more keys than bytes");
  if (bytes.find('\x1b') == std::string_view::npos) {
    Check(keys.size() == bytes.size(), "without Escape, each byte is a key");
    for (std::size_t i = 0; i < keys.size(); ++i) {
      Check(keys[i] == host::Key::Char(static_cast<uint8_t>(bytes[i])),
            "a byte outside a sequence is the key it types");
    }
  }
  return 0;
}
