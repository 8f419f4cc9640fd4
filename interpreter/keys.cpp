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
namespace scan = host::scan;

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

Key FunctionKey(int n) {  // F1 to F12
  return Key::Extended(host::kFunctionKeys[static_cast<std::size_t>(n - 1)]);
}

// ESC O and a letter: the cursor keys in the terminal's application mode, and F1 to F4.
Key Ss3(int c) {
  switch (c) {
    case 'A':
      return Key::Extended(scan::Up);
    case 'B':
      return Key::Extended(scan::Down);
    case 'C':
      return Key::Extended(scan::Right);
    case 'D':
      return Key::Extended(scan::Left);
    case 'H':
      return Key::Extended(scan::Home);
    case 'F':
      return Key::Extended(scan::End);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(c - 'P' + 1);
    default:
      return kNoKey;
  }
}

// ESC [, parameters and a final byte. A modifier (";5" for Ctrl) does not change the key.
Key Csi(int fd) {
  int c = Following(fd);
  if (c == '[') {  // the Linux console's F1 to F5
    c = Following(fd);
    return c >= 'A' && c <= 'E' ? FunctionKey(c - 'A' + 1) : kNoKey;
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
    return c == 'P' || c == 'Q' || c == 'R' || c == 'S' || (c >= 'A' && c <= 'D') || c == 'H' ||
                   c == 'F'
               ? Ss3(c)
               : kNoKey;
  }
  switch (first) {
    case 1:
    case 7:
      return Key::Extended(scan::Home);
    case 2:
      return Key::Extended(scan::Ins);
    case 3:
      return Key::Extended(scan::Del);
    case 4:
    case 8:
      return Key::Extended(scan::End);
    case 5:
      return Key::Extended(scan::PgUp);
    case 6:
      return Key::Extended(scan::PgDn);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKey(first - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKey(first - 11);
    case 23:
    case 24:
      return FunctionKey(first - 12);
    default:
      return kNoKey;
  }
}

}  // namespace

std::optional<Key> ReadKeyStroke(int fd) {
  int byte = ReadKeyFrom(fd);
  if (byte < 0) return std::nullopt;
  if (byte != 0x1B) return Key::Char(static_cast<uint8_t>(byte));
  int kind = Following(fd);
  if (kind < 0) return Key::Char(0x1B);
  if (kind == '[') return Csi(fd);
  if (kind == 'O') return Ss3(Following(fd));
  return kNoKey;  // Alt and a key
}

}  // namespace dircmd
