#include "interpreter/keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <string>

#include "host/base/escape_delay.h"
#include "interpreter/keyboard.h"
#include "interpreter/signals.h"

namespace dircmd {
namespace {

using host::Key;
using host::vt::Form;
using host::vt::KeyOf;

// A terminal sends a key's sequence in one write; over a slow link its bytes may still come
// apart by a few milliseconds, while a person pressing Escape and then another key takes far
// longer. ESCDELAY sets another gap, as for curses programs.
constexpr std::chrono::milliseconds kSequenceGap{60};
constexpr Key kNoKey = Key::Extended(0);

// The next byte of a sequence: one that is waiting or comes within the gap, else -1.
int Following(int fd) {
  static const int gapMs = static_cast<int>(base::EscapeDelay(kSequenceGap).count());
  pollfd p{fd, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, gapMs);
  } while (ready < 0 && errno == EINTR && !Interrupted());
  if (ready != 1 || !(p.revents & POLLIN)) return -1;
  unsigned char byte = 0;
  return read(fd, &byte, 1) == 1 ? byte : -1;
}

// ESC O and a letter: the cursor keys in the terminal's application mode, and F1 to F4.
Key Ss3(int c) {
  return KeyOf(Form::Ss3, c).value_or(kNoKey);
}

// ESC [, parameters and a final byte. A modifier (";5" for Ctrl) does not change the key.
Key Csi(int fd) {
  int c = Following(fd);
  if (c == '[') {  // the Linux console's F1 to F5
    return KeyOf(Form::LinuxConsole, Following(fd)).value_or(kNoKey);
  }
  std::string params;
  while (c >= 0x20 && c <= 0x3F) {
    if (params.size() < 16) params += static_cast<char>(c);
    c = Following(fd);
  }
  if (c < 0x40 || c > 0x7E) return kNoKey;  // broken off: dropped
  int first = 0;
  const bool numbered =
      std::from_chars(params.data(), params.data() + params.size(), first).ec == std::errc{};
  if (!params.empty() && !numbered) return kNoKey;  // a private sequence, no key
  if (c != '~') {
    if (numbered && first != 1) return kNoKey;  // a report, such as the cursor position
    return Ss3(c);                              // the finals of the SS3 keys, which CSI shares
  }
  return KeyOf(Form::Tilde, first).value_or(kNoKey);
}

}  // namespace

std::optional<Key> ReadKeyStroke(int fd) {
  int byte = ReadKeyFrom(fd);
  if (byte < 0) return std::nullopt;
  if (byte != host::ascii::Escape) return Key::Char(static_cast<uint8_t>(byte));
  int kind = Following(fd);
  if (kind < 0) return Key::Char(host::ascii::Escape);
  if (kind == '[') return Csi(fd);
  if (kind == 'O') return Ss3(Following(fd));
  return kNoKey;  // Alt and a key
}

}  // namespace dircmd
