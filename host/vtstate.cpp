#include "host/vtstate.h"

#include <algorithm>

#include "host/ansicolour.h"
#include "host/video.h"

namespace host {
namespace {

constexpr int kLastRow = kTextRows - 1;
constexpr int kLastCol = kTextCols - 1;

int Clamp(int value, int low, int high) {
  return std::max(low, std::min(value, high));
}

}  // namespace

VtState::VtState(VtScreen& screen, VtRendition base, VtScrolling scrolling)
    : screen_(screen),
      base_(base),
      scrolling_(scrolling),
      parser_(*this),
      rendition_(base),
      savedCursor_(screen.cursor()) {}

void VtState::feed(std::string_view bytes, std::string& reply) {
  reply_ = &reply;
  parser_.feed(skipScrolledOff(bytes));
  reply_ = nullptr;
}

void VtState::finish() {
  endSequence();
}

// ---- the parser's findings ----

void VtState::text(std::string_view bytes) {
  if (decoder_.idle()) {
    std::size_t ascii = 0;
    while (ascii < bytes.size() && static_cast<uint8_t>(bytes[ascii]) < 0x80) ++ascii;
    if (ascii == bytes.size()) {
      screen_.put(bytes);  // the common case: plain ASCII, shown as it stands
      return;
    }
  }
  decoded_.clear();
  for (char c : bytes) decoder_.feed(static_cast<uint8_t>(c), decoded_);
  screen_.put(decoded_);
}

void VtState::control(uint8_t byte) {
  endSequence();
  VtCursor at = screen_.cursor();
  switch (byte) {
    case '\r':
      at.col = 0;
      break;
    case '\n':
    case '\v':
    case '\f':
      screen_.lineFeed();
      return;
    case '\b':
      if (at.col > 0) --at.col;
      break;
    case '\t':
      at.col = std::min(kLastCol, (at.col / 8 + 1) * 8);
      break;
    default:
      return;  // BEL and the rest show nothing
  }
  screen_.moveCursor(at);
}

void VtState::csi(const CsiSequence& seq) {
  endSequence();
  if (seq.intermediates[0] != 0) return;
  if (seq.marker == '>' && seq.final == 'c') {
    reply("\x1b[>0;0;0c");
    return;
  }
  if (seq.marker != 0) return;
  const int n = seq.param(0, 1);
  VtCursor at = screen_.cursor();
  switch (seq.final) {
    case 'A':
      at.row = std::max(0, at.row - n);
      break;
    case 'B':
      at.row = std::min(kLastRow, at.row + n);
      break;
    case 'C':
      at.col = std::min(kLastCol, at.col + n);
      break;
    case 'D':
      at.col = std::max(0, at.col - n);
      break;
    case 'E':
      at = {std::min(kLastRow, at.row + n), 0};
      break;
    case 'F':
      at = {std::max(0, at.row - n), 0};
      break;
    case 'G':
    case '`':
      at.col = Clamp(n - 1, 0, kLastCol);
      break;
    case 'd':
      at.row = Clamp(n - 1, 0, kLastRow);
      break;
    case 'H':
    case 'f':
      at = {Clamp(seq.param(0, 1) - 1, 0, kLastRow), Clamp(seq.param(1, 1) - 1, 0, kLastCol)};
      break;
    case 'J':
      eraseDisplay(seq.param(0, 0));
      return;
    case 'K':
      eraseLine(seq.param(0, 0));
      return;
    case 'X':
      screen_.erase(at.row, at.col, std::min(kLastCol, at.col + n - 1));
      return;
    case 'm':
      selectRendition(seq);
      return;
    case 'n':
      if (seq.param(0, 0) == 6) {
        reply("\x1b[" + std::to_string(at.row + 1) + ";" + std::to_string(at.col + 1) + "R");
      } else if (seq.param(0, 0) == 5) {
        reply("\x1b[0n");
      }
      return;
    case 'c':
      if (seq.param(0, 0) == 0) reply("\x1b[?6c");
      return;
    case 's':
      saveCursor();
      return;
    case 'u':
      restoreCursor();
      return;
    default:
      return;  // scrolling regions, modes and the rest: not for this screen
  }
  screen_.moveCursor(at);
}

void VtState::escape(char intermediate, char final) {
  endSequence();
  if (intermediate != 0) return;  // character sets and the like
  switch (final) {
    case '7':
      saveCursor();
      break;
    case '8':
      restoreCursor();
      break;
    case 'D':
      screen_.lineFeed();
      break;
    case 'E':
      screen_.moveCursor({screen_.cursor().row, 0});
      screen_.lineFeed();
      break;
    case 'M':
      // Reverse index; the screen cannot scroll down, so at the top it stays.
      if (const VtCursor at = screen_.cursor(); at.row > 0)
        screen_.moveCursor({at.row - 1, at.col});
      break;
    default:
      break;
  }
}

// ---- drawing ----

// A flood of plain lines at the bottom of the window: lines that scroll out again before
// this piece of output ends are never seen, so they are neither drawn nor scrolled. When
// the rest holds a line feed for every row that scrolls, the screen ends up the same either
// way; only the cursor's column depends on what was skipped. Returns what is still to be
// shown.
std::string_view VtState::skipScrolledOff(std::string_view bytes) {
  const VtCursor at = screen_.cursor();
  if (at.row != scrolling_.bottomRow || !parser_.idle() || !decoder_.idle()) return bytes;
  // The line feeds that clear the window must all scroll: a sequence among them may move
  // the cursor up, and what it brings back into view would then be missing.
  std::size_t pos = bytes.size();
  int feeds = 0;
  while (pos > 0) {
    --pos;
    if (bytes[pos] == '\x1b' && feeds > 0) return bytes;
    if (bytes[pos] == '\n' && ++feeds > scrolling_.rows) break;
  }
  if (feeds <= scrolling_.rows) return bytes;
  const std::size_t skipped = pos + 1;  // up to and with the line feed at pos
  // Only text, CR and LF may be skipped: at the bottom row every line feed and every wrap
  // scrolls, so the row stays where it is.
  int col = at.col;
  for (std::size_t i = 0; i < skipped; ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (b == '\r') {
      col = 0;
    } else if (b >= 0x20 && b < 0x7F) {
      if (++col == kTextCols) col = 0;
    } else if (b != '\n') {
      return bytes;
    }
  }
  screen_.moveCursor({at.row, col});
  return bytes.substr(skipped);
}

void VtState::endSequence() {
  if (decoder_.idle()) return;
  decoded_.clear();
  decoder_.flush(decoded_);
  screen_.put(decoded_);
}

void VtState::eraseDisplay(int mode) {
  const VtCursor at = screen_.cursor();
  if (mode == 0) {
    screen_.erase(at.row, at.col, kLastCol);
    for (int r = at.row + 1; r <= kLastRow; ++r) screen_.erase(r, 0, kLastCol);
  } else if (mode == 1) {
    for (int r = 0; r < at.row; ++r) screen_.erase(r, 0, kLastCol);
    screen_.erase(at.row, 0, at.col);
  } else if (mode == 2 || mode == 3) {
    for (int r = 0; r <= kLastRow; ++r) screen_.erase(r, 0, kLastCol);
  }
}

void VtState::eraseLine(int mode) {
  const VtCursor at = screen_.cursor();
  if (mode == 0) {
    screen_.erase(at.row, at.col, kLastCol);
  } else if (mode == 1) {
    screen_.erase(at.row, 0, at.col);
  } else if (mode == 2) {
    screen_.erase(at.row, 0, kLastCol);
  }
}

void VtState::selectRendition(const CsiSequence& seq) {
  if (seq.count == 0) rendition_ = base_;
  for (std::size_t i = 0; i < seq.count; ++i) {
    const int p = seq.params[i];
    if (p == 0) {
      rendition_ = base_;
    } else if (p == 1) {
      rendition_.bold = true;
    } else if (p == 22) {
      rendition_.bold = false;
    } else if (p == 5 || p == 6) {
      rendition_.blink = true;
    } else if (p == 25) {
      rendition_.blink = false;
    } else if (p == 7) {
      rendition_.reverse = true;
    } else if (p == 27) {
      rendition_.reverse = false;
    } else if (p >= 30 && p <= 37) {
      rendition_.fg = AnsiToPcColour(p - 30);
    } else if (p == 39) {
      rendition_.fg = base_.fg;
    } else if (p >= 40 && p <= 47) {
      rendition_.bg = AnsiToPcColour(p - 40);
    } else if (p == 49) {
      rendition_.bg = base_.bg;
    } else if (p >= 90 && p <= 97) {
      rendition_.fg = AnsiToPcColour(p - 90) + 8;
    } else if (p >= 100 && p <= 107) {
      rendition_.bg = AnsiToPcColour(p - 100);
    } else if (p == 38 || p == 48) {
      // 5;n picks from 256 colours (the first 16 are ours), 2;r;g;b is a true colour.
      const int kind = i + 1 < seq.count ? seq.params[i + 1] : 0;
      if (kind == 5 && i + 2 < seq.count) {
        const int n = seq.params[i + 2];
        if (n < 16) {
          const int pc = AnsiToPcColour(n);
          if (p == 38) {
            rendition_.fg = pc;
          } else {
            rendition_.bg = pc & 7;
          }
        }
        i += 2;
      } else if (kind == 2) {
        i += 4;
      } else {
        i += 1;
      }
    }
  }
  screen_.setRendition(rendition_);
}

void VtState::saveCursor() {
  savedCursor_ = screen_.cursor();
  savedRendition_ = rendition_;
}

void VtState::restoreCursor() {
  screen_.moveCursor(savedCursor_);
  rendition_ = savedRendition_;
  screen_.setRendition(rendition_);
}

void VtState::reply(std::string_view answer) {
  if (reply_ != nullptr) reply_->append(answer);
}

}  // namespace host
