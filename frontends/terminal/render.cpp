#include "frontends/terminal/render.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "frontends/terminal/pixels.h"
#include "host/ansicolour.h"
#include "host/cp437.h"
#include "host/utf8.h"

namespace term {
namespace {

constexpr int kCols = host::kTextCols;
constexpr int kRows = host::kTextRows;

// The control sequences the renderer writes, by the names the terminals' manuals give them.
// CUP: the cursor to a row (1-based), or to a row and a column.
constexpr char kCursorToRow[] = "\x1b[%dH";
constexpr char kCursorTo[] = "\x1b[%d;%dH";
// SGR: the style starts from the defaults (0); its values follow, then kSgrEnd.
constexpr std::string_view kSgrDefaults = "\x1b[0";
constexpr std::string_view kSgrBlink = ";5";
constexpr std::string_view kSgrInverse = ";7";
constexpr char kSgrTrueColours[] = ";38;2;%d;%d;%d;48;2;%d;%d;%d";
constexpr char kSgrAnsiColours[] = ";%d;%d";
constexpr char kSgrEnd = 'm';
constexpr std::string_view kSgrReset = "\x1b[0m";
// ED 2: the whole screen erased, in the current background colour.
constexpr std::string_view kEraseScreen = "\x1b[2J";
// CUP home and ED 2; with SGR 0 first, erased in the terminal's own colours.
constexpr std::string_view kHomeAndErase = "\x1b[H\x1b[2J";
constexpr std::string_view kResetHomeAndErase = "\x1b[0m\x1b[H\x1b[2J";
// DECTCEM: the cursor hidden or shown.
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
// DECSCUSR: a blinking block (1) or a blinking underline (3).
constexpr std::string_view kBlockCursor = "\x1b[1 q";
constexpr std::string_view kUnderlineCursor = "\x1b[3 q";
// DECSTBM over rows 1 to n, SU by n rows, DECSTBM back to the whole screen.
constexpr char kScrollUpInRows[] = "\x1b[1;%dr\x1b[%dS\x1b[r";
// DEC mode 2026: the update begins (with a fill NUL after it, see render()) and ends.
constexpr std::string_view kBeginUpdate("\x1b[?2026h\0", 9);
constexpr std::string_view kEndUpdate = "\x1b[?2026l";

int Distance(host::Rgb a, host::Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

int Luminance(host::Rgb c) {
  return 299 * c.r + 587 * c.g + 114 * c.b;
}

// The nearest of the 16 PC colours, as an ANSI colour number (0-7, +8 for the bright ones).
int NearestAnsi(host::Rgb c) {
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    if (Distance(c, host::TextColour(static_cast<uint8_t>(i))) <
        Distance(c, host::TextColour(static_cast<uint8_t>(best)))) {
      best = i;
    }
  }
  return host::PcToAnsiColour(best);
}

bool Contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

char32_t QuadrantChar(unsigned mask) {
  // Bits: 1 upper left, 2 upper right, 4 lower left, 8 lower right.
  static constexpr char32_t kQuadrants[16] = {
      U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
      U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588'};
  return kQuadrants[mask & 15];
}

// For a font without half blocks: as much ink as the quadrants of `mask` cover.
char32_t ShadeChar(unsigned mask) {
  static constexpr char32_t kShades[5] = {U' ', U'\u2591', U'\u2592', U'\u2593', U'\u2588'};
  return kShades[std::popcount(mask & 15u)];
}

char32_t SextantChar(unsigned mask) {
  // Bits 0-5: upper left, upper right, middle left, middle right, lower left, lower right.
  // The block range leaves out the four patterns that other blocks already have.
  if (mask == 0) return U' ';
  if (mask == 63) return U'\u2588';
  if (mask == 21) return U'\u258C';
  if (mask == 42) return U'\u2590';
  return static_cast<char32_t>(0x1FB00 + mask - 1 - (mask > 21 ? 1 : 0) - (mask > 42 ? 1 : 0));
}

}  // namespace

bool PlausibleCell(int widthPx, int heightPx) {
  return widthPx > 0 && heightPx > 0 && widthPx <= kMaxScreenPx / kCols &&
         heightPx <= kMaxScreenPx / kRows &&
         static_cast<long>(widthPx) * kCols * heightPx * kRows <= kMaxPicturePx;
}

TermCaps CapsFromEnvironment(const char* term, const char* colorterm, const char* noColor) {
  TermCaps caps;
  const std::string_view t = term ? term : "";
  const std::string_view ct = colorterm ? colorterm : "";
  if (ct == "truecolor" || ct == "24bit") caps.colour = TermCaps::Colour::TrueColour;
  if (noColor && *noColor) caps.colour = TermCaps::Colour::None;
  // These terminals draw the block characters themselves rather than from the font.
  caps.sextants = t.starts_with("foot") || t == "xterm-kitty" || Contains(t, "wezterm") ||
                  t.starts_with("contour");
  return caps;
}

TermCaps WithDescription(TermCaps caps, const terminfo::Description& description, const char* term,
                         const char* tmux, bool consoleQuadrants) {
  const std::string_view t = term ? term : "";
  caps.passthrough = (tmux && *tmux) || t.starts_with("tmux");
  caps.askKitty = caps.passthrough || !t.starts_with("screen");
  if (t == "linux" || t.starts_with("linux-")) {
    if (caps.colour != TermCaps::Colour::None) caps.colour = TermCaps::Colour::Ansi16;
    caps.sextants = false;
    caps.quadrants = consoleQuadrants;
    caps.askGraphics = false;
    return caps;
  }
  if (!description.found) return caps;
  if (description.colours < 8) {
    caps.colour = TermCaps::Colour::None;
    caps.askGraphics = false;
  } else if (description.directColour && caps.colour == TermCaps::Colour::Ansi16) {
    caps.colour = TermCaps::Colour::TrueColour;
  }
  return caps;
}

TermCell BlockCell(const uint8_t* pixels, int stride, int cellHeight,
                   const std::array<host::Rgb, 16>& colours, bool sextants, bool quadrants) {
  int count[16] = {};
  for (int y = 0; y < cellHeight; ++y) {
    for (int x = 0; x < 8; ++x) ++count[pixels[y * stride + x] & 15];
  }
  int most = 0;
  for (int c = 1; c < 16; ++c) {
    if (count[c] > count[most]) most = c;
  }
  int second = -1;
  for (int c = 0; c < 16; ++c) {
    if (c != most && count[c] > 0 && (second < 0 || count[c] > count[second])) second = c;
  }
  if (second < 0 || colours[second] == colours[most]) {
    return TermCell{U' ', colours[most], colours[most], false};
  }
  // The most common colour is the background; a part of the cell shows the other colour
  // as soon as one of its pixels is nearer to that colour, so that thin lines stay visible.
  const host::Rgb back = colours[most];
  const host::Rgb ink = colours[second];
  bool nearInk[16];
  for (int c = 0; c < 16; ++c) nearInk[c] = Distance(colours[c], ink) < Distance(colours[c], back);
  const int partRows = sextants ? 3 : 2;
  unsigned mask = 0;
  for (int part = 0; part < partRows; ++part) {
    const int y0 = cellHeight * part / partRows;
    const int y1 = cellHeight * (part + 1) / partRows;
    for (int half = 0; half < 2; ++half) {
      bool on = false;
      for (int y = y0; y < y1 && !on; ++y) {
        for (int x = half * 4; x < half * 4 + 4 && !on; ++x)
          on = nearInk[pixels[y * stride + x] & 15];
      }
      if (on) mask |= 1u << (part * 2 + half);
    }
  }
  if (!sextants && !quadrants) return TermCell{ShadeChar(mask), ink, back, false};
  return TermCell{sextants ? SextantChar(mask) : QuadrantChar(mask), ink, back, false};
}

std::vector<TermCell> FrameCells(const host::Frame& frame, bool sextants, bool quadrants) {
  std::vector<TermCell> cells(static_cast<std::size_t>(kRows) * kCols);
  const std::array<host::Rgb, 16> colours = FrameColours(frame);
  if (frame.mode == 0) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const host::Cell c = frame.cells[i];
      cells[i] = TermCell{host::Cp437ToUnicode(c.ch), colours[c.attr & 15],
                          colours[(c.attr >> 4) & 7], (c.attr & 0x80) != 0};
    }
    return cells;
  }
  const int h = frame.cellHeight;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      const std::size_t i = static_cast<std::size_t>(row) * kCols + col;
      const host::GlyphRecord g = frame.glyphs[i];
      if (g.hasText && !g.drawn) {
        cells[i] = TermCell{host::Cp437ToUnicode(g.ch), colours[g.fg & 15], colours[0], false};
        continue;
      }
      const uint8_t* at = &frame.pixels[static_cast<std::size_t>(row * h) * frame.width + col * 8];
      cells[i] = BlockCell(at, frame.width, h, colours, sextants, quadrants);
    }
  }
  return cells;
}

std::vector<TermCell> Renderer::cellsOf(const host::Frame& frame) const {
  std::vector<TermCell> cells = FrameCells(frame, caps_.sextants, caps_.quadrants);
  if (caps_.colour != TermCaps::Colour::None || frame.mode == 0) return cells;
  // The typing cursor of the graphics modes is a cell in other colours, which a terminal
  // without colours cannot show: it is drawn as a block.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (frame.glyphs[i].complemented) {
      cells[i] = TermCell{U'\u2588', host::Rgb{255, 255, 255}, host::Rgb{0, 0, 0}, false};
    }
  }
  return cells;
}

Renderer::Renderer(TermCaps caps) : caps_(caps) {
  resize(kRows, kCols);
}

void Renderer::setCaps(const TermCaps& caps) {
  caps_ = caps;
  invalidate();
}

void Renderer::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  invalidate();
}

void Renderer::invalidate() {
  fresh_ = true;
  showedTooSmall_ = false;
}

int Renderer::visibleRows() const {
  return std::min(rows_, kRows);
}

void Renderer::moveTo(int row, int col, std::string& out) {
  if (row == curRow_ && col == curCol_) return;
  char buf[32];
  if (col == 0) {
    std::snprintf(buf, sizeof buf, kCursorToRow, row + 1);
  } else {
    std::snprintf(buf, sizeof buf, kCursorTo, row + 1, col + 1);
  }
  out += buf;
  curRow_ = row;
  curCol_ = col;
}

void Renderer::setStyle(const TermCell& cell, std::string& out) {
  if (styleKnown_ && style_.fg == cell.fg && style_.bg == cell.bg && style_.blink == cell.blink) {
    return;
  }
  char buf[64];
  out += kSgrDefaults;
  if (cell.blink) out += kSgrBlink;
  switch (caps_.colour) {
    case TermCaps::Colour::TrueColour:
      std::snprintf(buf, sizeof buf, kSgrTrueColours, cell.fg.r, cell.fg.g, cell.fg.b, cell.bg.r,
                    cell.bg.g, cell.bg.b);
      out += buf;
      break;
    case TermCaps::Colour::Ansi16: {
      const int fg = NearestAnsi(cell.fg);
      const int bg = NearestAnsi(cell.bg);
      std::snprintf(buf, sizeof buf, kSgrAnsiColours, (fg & 8 ? 90 : 30) + (fg & 7),
                    (bg & 8 ? 100 : 40) + (bg & 7));
      out += buf;
      break;
    }
    case TermCaps::Colour::None:
      // Without colours, text that is darker than its background is shown inverted.
      if (Luminance(cell.bg) > Luminance(cell.fg)) out += kSgrInverse;
      break;
  }
  out += kSgrEnd;
  style_ = cell;
  styleKnown_ = true;
}

void Renderer::putCell(const TermCell& cell, std::string& out) {
  setStyle(cell, out);
  host::utf8::Append(out, cell.ch == 0 ? U' ' : cell.ch);
  ++curCol_;
  // Autowrap is off while we run, but a cursor in the last column is best not trusted.
  if (curCol_ >= cols_) curRow_ = curCol_ = -1;
}

void Renderer::redrawAll(std::string& out) {
  out += kResetHomeAndErase;
  styleKnown_ = false;
  curRow_ = curCol_ = 0;
  shown_.assign(static_cast<std::size_t>(kRows) * kCols, TermCell{});
  known_.assign(shown_.size(), false);
  sentPixels_.clear();
  imageShown_ = false;
}

void Renderer::drawTooSmall(std::string& out) {
  out += kResetHomeAndErase;
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "dirmgr needs a window of at least 80 x 24 characters; this one is %d x %d.", cols_,
                rows_);
  const std::string message = buf;
  const std::string_view hint = "Please enlarge the window.";
  // Wrapped by hand: autowrap is off.
  std::size_t at = 0;
  int row = 1;
  while (at < message.size() && row <= rows_) {
    const std::size_t width = std::max(cols_, 1);
    std::size_t take = std::min(width, message.size() - at);
    if (at + take < message.size()) {
      const std::size_t space = std::string_view(message).substr(at, take).rfind(' ');
      if (space != std::string_view::npos && space > 0) take = space + 1;
    }
    std::snprintf(buf, sizeof buf, kCursorToRow, row++);
    out += buf;
    out.append(message, at, take);
    at += take;
  }
  if (row <= rows_) {
    std::snprintf(buf, sizeof buf, kCursorToRow, row);
    out += buf;
    out += hint.substr(0, static_cast<std::size_t>(std::max(cols_, 0)));
  }
  out += kHideCursor;
  cursorVisible_ = 0;
  styleKnown_ = false;
  curRow_ = curCol_ = -1;
  showedTooSmall_ = true;
  fresh_ = true;  // when it is large enough again, everything is drawn anew
}

void Renderer::replayScrolls(int scrolls, std::string& out) {
  const int window = kRows - 1;  // rows 1 to 24 scroll; row 25 stays
  const int n = std::min(scrolls, window);
  char buf[32];
  std::snprintf(buf, sizeof buf, kScrollUpInRows, window, n);
  out += buf;
  curRow_ = curCol_ = -1;
  const auto width = static_cast<std::size_t>(kCols);
  std::copy(shown_.begin() + n * width, shown_.begin() + window * width, shown_.begin());
  std::copy(known_.begin() + n * width, known_.begin() + window * width, known_.begin());
  // The rows brought in are blank in whatever colour the terminal chose: rewrite them.
  std::fill(known_.begin() + (window - n) * width, known_.begin() + window * width, false);
}

void Renderer::drawCells(const std::vector<TermCell>& want, std::string& out) {
  const int rows = visibleRows();
  for (int tr = 0; tr < rows; ++tr) {
    const int vr = tr + top_;
    for (int col = 0; col < kCols; ++col) {
      const std::size_t i = static_cast<std::size_t>(tr) * kCols + col;
      const TermCell& w = want[static_cast<std::size_t>(vr) * kCols + col];
      if (known_[i] && shown_[i] == w) continue;
      // A short stretch of unchanged cells in the current style is cheaper to write again
      // than to jump over.
      if (curRow_ == tr && curCol_ < col && col - curCol_ <= 4) {
        bool same = styleKnown_;
        for (int c = curCol_; c < col && same; ++c) {
          const TermCell& s = shown_[static_cast<std::size_t>(tr) * kCols + c];
          same = known_[static_cast<std::size_t>(tr) * kCols + c] && s.fg == style_.fg &&
                 s.bg == style_.bg && s.blink == style_.blink;
        }
        if (same) {
          for (int c = curCol_; c < col; ++c) {
            putCell(shown_[static_cast<std::size_t>(tr) * kCols + c], out);
          }
        }
      }
      moveTo(tr, col, out);
      putCell(w, out);
      shown_[i] = w;
      known_[i] = true;
    }
  }
}

void Renderer::drawPixels(const host::Frame& frame, std::string& out) {
  const std::array<host::Rgb, 16> colours = FrameColours(frame);
  const bool sameColours = imageShown_ && colours == sentColours_;
  if (!sameColours && imageShown_) {
    redrawAll(out);  // the background colour of the cleared cells changes with colour 0
  }
  if (!imageShown_) {
    // Cleared in colour 0, so the edges the picture does not cover match it.
    TermCell background{U' ', colours[0], colours[0], false};
    setStyle(background, out);
    out += kEraseScreen;
  }
  const auto rowBytes = static_cast<std::size_t>(frame.cellHeight) * frame.width;
  std::bitset<kRows> changed;
  for (int r = 0; r < kRows; ++r) {
    changed[r] =
        !sameColours || sentPixels_.size() != frame.pixels.size() ||
        std::memcmp(&sentPixels_[r * rowBytes], &frame.pixels[r * rowBytes], rowBytes) != 0;
  }
  if (changed.none()) return;
  if (caps_.pixels == TermCaps::Pixels::Kitty) {
    moveTo(0, 0, out);
    out += EncodeKitty(frame, colours, kCols, kRows, 1);
  } else {
    // In sixel display mode every picture starts at the top left: send one from the top
    // down to the last changed row, with the bands above the first changed row empty where
    // the terminal keeps what they cover.
    int first = 0;
    while (caps_.sixelKeepsUnderEmptyBands && !changed[first]) ++first;
    int last = kRows - 1;
    while (!changed[last]) --last;
    const int ch = caps_.cellHeightPx;
    const int height = (last + 1) * ch;
    moveTo(0, 0, out);
    out += EncodeSixel(ScaleBand(frame, kCols * caps_.cellWidthPx, kRows * ch, 0, height), colours,
                       first * ch);
    curRow_ = curCol_ = -1;
  }
  sentPixels_ = frame.pixels;
  sentColours_ = colours;
  imageShown_ = true;
}

void Renderer::showCursor(const host::Frame& frame, std::string& out) {
  const host::CursorState& c = frame.cursor;
  const bool pixels = frame.mode != 0 && caps_.pixels != TermCaps::Pixels::None;
  const bool want = c.visible && !pixels && c.row >= top_ && c.row < top_ + visibleRows() &&
                    c.col >= 0 && c.col < kCols;
  if (!want) {
    if (cursorVisible_ != 0) out += kHideCursor;
    cursorVisible_ = 0;
    return;
  }
  // An underline as the PC's normal cursor, a block for a cursor that fills the cell.
  const int shape = c.startLine >= 4 ? 3 : 1;
  if (shape != cursorShape_) {
    out += shape == 3 ? kUnderlineCursor : kBlockCursor;
    cursorShape_ = shape;
  }
  moveTo(c.row - top_, c.col, out);
  if (cursorVisible_ != 1) out += kShowCursor;
  cursorVisible_ = 1;
}

void Renderer::render(const host::Frame& frame, std::string& out) {
  if (tooSmall()) {
    if (!showedTooSmall_) drawTooSmall(out);
    return;
  }
  // A fill character (NUL, which terminals discard) follows the start of the update: kitty
  // 0.26 garbles the first escape sequence of an update when a read of the terminal ends
  // inside it, and on a busy machine or a slow link that read may end anywhere; the frame
  // was lost then (a picture never shown, a cell drawn at the wrong place).
  if (caps_.syncOutput) out += kBeginUpdate;
  // The cursor would flicker across the screen while cells are drawn.
  if (cursorVisible_ != 0) {
    out += kHideCursor;
    cursorVisible_ = 0;
  }
  const int oldTop = top_;
  top_ = rows_ >= kRows ? 0 : (frame.cursor.row >= rows_ ? kRows - rows_ : 0);
  const bool pixels = frame.mode != 0 && caps_.pixels != TermCaps::Pixels::None && rows_ >= kRows &&
                      (caps_.pixels == TermCaps::Pixels::Kitty ||
                       PlausibleCell(caps_.cellWidthPx, caps_.cellHeightPx));
  if (fresh_ || frame.mode != lastMode_ || (imageShown_ && !pixels)) {
    redrawAll(out);
  } else if (top_ != oldTop) {
    std::fill(known_.begin(), known_.end(), false);
  } else if (frame.mode == 0 && frame.scrolls > 0 && top_ == 0) {
    replayScrolls(frame.scrolls, out);
  }
  fresh_ = false;
  lastMode_ = frame.mode;
  if (pixels) {
    drawPixels(frame, out);
  } else {
    drawCells(cellsOf(frame), out);
  }
  showCursor(frame, out);
  if (caps_.syncOutput) out += kEndUpdate;
}

void Renderer::finish(const host::Frame& frame, std::string& out) {
  out += kSgrReset;
  styleKnown_ = false;
  bool cleared = frame.mode == 0;
  for (const host::Cell& c : frame.cells) {
    cleared = cleared && (c.ch == ' ' || c.ch == 0 || c.ch == 255) && (c.attr & 0x70) == 0;
  }
  if (tooSmall()) {
    out += kHomeAndErase;
    return;
  }
  if (cleared) {
    // The return to text mode cleared the screen: clear it in the terminal's colours.
    out += kEraseScreen;
    curRow_ = curCol_ = -1;
    moveTo(std::clamp(frame.cursor.row - top_, 0, visibleRows() - 1), frame.cursor.col, out);
    return;
  }
  if (rows_ > kRows) {
    curRow_ = curCol_ = -1;
    moveTo(kRows, 0, out);
    return;
  }
  curRow_ = curCol_ = -1;
  moveTo(rows_ - 1, 0, out);
  out += "\r\n";
  if (top_ == 0 && rows_ < kRows) {
    // Row 25 was not on the terminal: it goes below, so that the whole screen is kept.
    const std::vector<TermCell> cells = cellsOf(frame);
    for (int col = 0; col < kCols; ++col) {
      putCell(cells[static_cast<std::size_t>(kRows - 1) * kCols + col], out);
    }
    out += kSgrReset;
    out += "\r\n";
    styleKnown_ = false;
  }
}

}  // namespace term
