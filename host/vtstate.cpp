#include "host/vtstate.h"

#include <algorithm>

#include "host/ansicolour.h"
#include "host/video.h"

namespace host {
namespace {

constexpr int kLastRow = kTextRows - 1;
constexpr int kLastCol = kTextCols - 1;

constexpr std::string_view kCsi = "\x1b[";
// The answers to DA (a VT102), secondary DA (no version) and DSR 5 (no malfunction).
constexpr std::string_view kDeviceAttributes = "\x1b[?6c";
constexpr std::string_view kSecondaryDeviceAttributes = "\x1b[>0;0;0c";
constexpr std::string_view kStatusOk = "\x1b[0n";

// The parameter values, named as the Linux VT driver names them.
namespace ed {  // ED, erase in display
enum : int { CursorToEnd = 0, StartToCursor = 1, Visible = 2, Full = 3 };
}
namespace el {  // EL, erase in line
enum : int { CursorToLineEnd = 0, LineStartToCursor = 1, Line = 2 };
}
namespace dsr {  // DSR, device status report
enum : int { Status = 5, CursorPosition = 6 };
}
namespace sgr {  // SGR, select graphic rendition
enum : int {
  Default = 0,
  Bold = 1,
  Blink = 5,
  RapidBlink = 6,
  Reverse = 7,
  NormalIntensity = 22,
  NoBlink = 25,
  NoReverse = 27,
  FgColourBegin = 30,
  FgColourEnd = 37,
  FgColour = 38,  // followed by IndexedColour n or RgbColour r;g;b
  DefaultFgColour = 39,
  BgColourBegin = 40,
  BgColourEnd = 47,
  BgColour = 48,
  DefaultBgColour = 49,
  BrightFgColourBegin = 90,
  BrightFgColourEnd = 97,
  BrightBgColourBegin = 100,
  BrightBgColourEnd = 107,
};
enum : int { RgbColour = 2, IndexedColour = 5 };
}  // namespace sgr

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
    case '\r':  // CR
      at.col = 0;
      break;
    case '\n':  // LF
    case '\v':  // VT
    case '\f':  // FF
      screen_.lineFeed();
      return;
    case '\b':  // BS
      --at.col;
      break;
    case '\t':  // HT, to the next tab stop of every eighth column
      at.col = (at.col / 8 + 1) * 8;
      break;
    default:
      return;  // BEL and the rest show nothing
  }
  screen_.moveCursor({at.row, Clamp(at.col, 0, kLastCol)});
}

void VtState::csi(const CsiSequence& seq) {
  endSequence();
  if (seq.intermediates[0] != 0) return;
  if (seq.marker == '>' && seq.final == 'c') {  // secondary DA
    reply(kSecondaryDeviceAttributes);
    return;
  }
  if (seq.marker != 0) return;
  const int n = seq.param(0, 1);
  VtCursor at = screen_.cursor();
  // Parameters are at most 65535, so a move may run past the screen but never overflows;
  // the cursor is kept on the screen once, after the move.
  switch (seq.final) {
    case 'A':  // CUU, cursor up
      at.row -= n;
      break;
    case 'B':  // CUD, cursor down
      at.row += n;
      break;
    case 'C':  // CUF, cursor forward
      at.col += n;
      break;
    case 'D':  // CUB, cursor back
      at.col -= n;
      break;
    case 'E':  // CNL, cursor next line
      at = {at.row + n, 0};
      break;
    case 'F':  // CPL, cursor previous line
      at = {at.row - n, 0};
      break;
    case 'G':  // CHA, cursor character absolute
    case '`':  // HPA, character position absolute
      at.col = n - 1;
      break;
    case 'd':  // VPA, line position absolute
      at.row = n - 1;
      break;
    case 'H':  // CUP, cursor position
    case 'f':  // HVP, character and line position
      at = {seq.param(0, 1) - 1, seq.param(1, 1) - 1};
      break;
    case 'J':  // ED, erase in display
      eraseDisplay(seq.param(0, ed::CursorToEnd));
      return;
    case 'K':  // EL, erase in line
      eraseLine(seq.param(0, el::CursorToLineEnd));
      return;
    case 'X':  // ECH, erase character
      screen_.erase(at.row, at.col, std::min(kLastCol, at.col + n - 1));
      return;
    case 'm':  // SGR, select graphic rendition
      selectRendition(seq);
      return;
    case 'n':  // DSR, device status report
      if (seq.param(0, 0) == dsr::CursorPosition) {
        // CPR, the cursor position report
        reply(std::string(kCsi) + std::to_string(at.row + 1) + ";" + std::to_string(at.col + 1) +
              "R");
      } else if (seq.param(0, 0) == dsr::Status) {
        reply(kStatusOk);
      }
      return;
    case 'c':  // DA, device attributes
      if (seq.param(0, 0) == 0) reply(kDeviceAttributes);
      return;
    case 's':  // SCOSC, save cursor
      saveCursor();
      return;
    case 'u':  // SCORC, restore cursor
      restoreCursor();
      return;
    default:
      return;  // scrolling regions, modes and the rest: not for this screen
  }
  screen_.moveCursor({Clamp(at.row, 0, kLastRow), Clamp(at.col, 0, kLastCol)});
}

void VtState::escape(char intermediate, char final) {
  endSequence();
  if (intermediate != 0) return;  // character sets and the like
  switch (final) {
    case '7':  // DECSC, save cursor
      saveCursor();
      break;
    case '8':  // DECRC, restore cursor
      restoreCursor();
      break;
    case 'D':  // IND, index
      screen_.lineFeed();
      break;
    case 'E':  // NEL, next line
      screen_.moveCursor({screen_.cursor().row, 0});
      screen_.lineFeed();
      break;
    case 'M':
      // RI, reverse index; the screen cannot scroll down, so at the top it stays.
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
  switch (mode) {
    case ed::CursorToEnd:
      screen_.erase(at.row, at.col, kLastCol);
      for (int r = at.row + 1; r <= kLastRow; ++r) screen_.erase(r, 0, kLastCol);
      break;
    case ed::StartToCursor:
      for (int r = 0; r < at.row; ++r) screen_.erase(r, 0, kLastCol);
      screen_.erase(at.row, 0, at.col);
      break;
    case ed::Visible:
    case ed::Full:  // there are no lines scrolled off to erase as well
      for (int r = 0; r <= kLastRow; ++r) screen_.erase(r, 0, kLastCol);
      break;
    default:
      break;
  }
}

void VtState::eraseLine(int mode) {
  const VtCursor at = screen_.cursor();
  switch (mode) {
    case el::CursorToLineEnd:
      screen_.erase(at.row, at.col, kLastCol);
      break;
    case el::LineStartToCursor:
      screen_.erase(at.row, 0, at.col);
      break;
    case el::Line:
      screen_.erase(at.row, 0, kLastCol);
      break;
    default:
      break;
  }
}

void VtState::selectRendition(const CsiSequence& seq) {
  if (seq.count == 0) rendition_ = base_;
  for (std::size_t i = 0; i < seq.count; ++i) {
    const int p = seq.params[i];
    if (p == sgr::Default) {
      rendition_ = base_;
    } else if (p == sgr::Bold) {
      rendition_.bold = true;
    } else if (p == sgr::NormalIntensity) {
      rendition_.bold = false;
    } else if (p == sgr::Blink || p == sgr::RapidBlink) {
      rendition_.blink = true;
    } else if (p == sgr::NoBlink) {
      rendition_.blink = false;
    } else if (p == sgr::Reverse) {
      rendition_.reverse = true;
    } else if (p == sgr::NoReverse) {
      rendition_.reverse = false;
    } else if (p >= sgr::FgColourBegin && p <= sgr::FgColourEnd) {
      rendition_.fg = AnsiToPcColour(p - sgr::FgColourBegin);
    } else if (p == sgr::DefaultFgColour) {
      rendition_.fg = base_.fg;
    } else if (p >= sgr::BgColourBegin && p <= sgr::BgColourEnd) {
      rendition_.bg = AnsiToPcColour(p - sgr::BgColourBegin);
    } else if (p == sgr::DefaultBgColour) {
      rendition_.bg = base_.bg;
    } else if (p >= sgr::BrightFgColourBegin && p <= sgr::BrightFgColourEnd) {
      rendition_.fg = AnsiToPcColour(p - sgr::BrightFgColourBegin) + 8;
    } else if (p >= sgr::BrightBgColourBegin && p <= sgr::BrightBgColourEnd) {
      rendition_.bg = AnsiToPcColour(p - sgr::BrightBgColourBegin);
    } else if (p == sgr::FgColour || p == sgr::BgColour) {
      // An indexed colour picks from 256 (the first 16 are ours); an RGB one is a true colour.
      const int kind = i + 1 < seq.count ? seq.params[i + 1] : 0;
      if (kind == sgr::IndexedColour && i + 2 < seq.count) {
        const int n = seq.params[i + 2];
        if (n < 16) {
          const int pc = AnsiToPcColour(n);
          if (p == sgr::FgColour) {
            rendition_.fg = pc;
          } else {
            rendition_.bg = pc & 7;
          }
        }
        i += 2;
      } else if (kind == sgr::RgbColour) {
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
