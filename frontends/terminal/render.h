#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frontends/terminal/terminfo.h"
#include "host/video.h"

namespace term {

// What the terminal can do, from the environment and from its answers at start.
struct TermCaps {
  enum class Colour { None, Ansi16, TrueColour };
  enum class Pixels { None, Sixel, Kitty };
  Colour colour = Colour::Ansi16;
  Pixels pixels = Pixels::None;
  bool sextants = false;     // the font has the 2x3 block characters
  bool quadrants = true;     // the font has the half and quarter blocks (else shades only)
  bool askGraphics = true;   // the terminal may be asked how it shows pictures
  bool askKitty = true;      // ... and the kitty query reaches it (not taken as a title)
  bool passthrough = false;  // inside tmux: the kitty query goes through its passthrough
  bool syncOutput = false;   // DEC mode 2026
  // Pixels under the empty bands at the top of a sixel picture stay as they were (xterm);
  // elsewhere (mlterm) the picture's rows are cleared, so it is sent whole from the top.
  bool sixelKeepsUnderEmptyBands = false;
  int cellWidthPx = 0;  // size of a character cell, when known
  int cellHeightPx = 0;
};

// The largest screen a terminal is shown on, in pixels each way (8K is 7680 x 4320).
constexpr int kMaxScreenPx = 8192;
// The largest picture drawn, in pixels: about a 4K screen's worth.
constexpr long kMaxPicturePx = 4096L * 2560;
// Whether the 80 x 25 screen in cells of this size fits on such a screen, in a picture of
// no more than that. Only then is it drawn as a picture.
bool PlausibleCell(int widthPx, int heightPx);

// The colour decisions the environment makes: COLORTERM for truecolor, NO_COLOR for none,
// TERM for the fonts that are known to have sextants.
TermCaps CapsFromEnvironment(const char* term, const char* colorterm, const char* noColor);

// What the terminal's kind adds to the environment's word: a terminal whose entry has no
// colours (a VT100, a VT220) gets none and is asked nothing, as it cannot answer the graphics
// queries; the Linux console has 16 colours, no pictures, only the block characters its font
// has (`consoleQuadrants`) and is asked nothing either. A terminal without an entry is taken
// as the environment says. tmux and screen take the kitty query for a title: inside tmux it
// goes through tmux's passthrough (which hands it to the terminal outside where it is
// allowed, and drops it where not); inside screen it is not sent.
TermCaps WithDescription(TermCaps caps, const terminfo::Description& description, const char* term,
                         const char* tmux, bool consoleQuadrants);

// What one terminal cell shows.
struct TermCell {
  char32_t ch = ' ';
  host::Rgb fg{170, 170, 170};
  host::Rgb bg{0, 0, 0};
  bool blink = false;
  friend constexpr bool operator==(TermCell, TermCell) = default;
};

// The 80x25 cells a frame shows on a terminal without pixels: mode 0 cells as they are;
// in the graphics modes, cells holding text as that text and cells that drawing touched as
// block characters (quadrants, or sextants; for a font with neither, the full block and the
// shades, by how much of the cell the ink covers) in the two colours that best describe them.
std::vector<TermCell> FrameCells(const host::Frame& frame, bool sextants, bool quadrants = true);
// The block character for a cell of 8 x `cellHeight` palette indices (row after row,
// `stride` apart), with its two colours already resolved through `colours`.
TermCell BlockCell(const uint8_t* pixels, int stride, int cellHeight,
                   const std::array<host::Rgb, 16>& colours, bool sextants, bool quadrants = true);
// The display colour of each colour number of a frame, as every picture resolves it.
using host::FrameColours;

// Draws video frames on a terminal with as little output as it can: it keeps its own copy
// of what the terminal shows and writes only the cells that differ, replays the text
// window's scrolls with the terminal's scroll region, and gathers everything for a frame
// into one string.
class Renderer {
 public:
  explicit Renderer(TermCaps caps);

  const TermCaps& caps() const { return caps_; }
  void setCaps(const TermCaps& caps);
  // The terminal's size in cells; the next frame is drawn afresh.
  void resize(int rows, int cols);
  // The terminal's contents are unknown (after a suspend): the next frame is drawn afresh.
  void invalidate();
  bool tooSmall() const { return cols_ < host::kTextCols || rows_ < host::kTextRows - 1; }

  // Appends to `out` what brings the terminal from what it shows to `frame`.
  void render(const host::Frame& frame, std::string& out);
  // Appends the end of the run: the last screen stays, the cursor goes below it (and row 25
  // is added below a 24-row window that did not show it); a cleared screen is cleared with
  // the terminal's own colours and leaves the cursor at the top.
  void finish(const host::Frame& frame, std::string& out);

  // The first text row shown on the terminal's top row (1 when a 24-row window follows the
  // cursor onto row 25).
  int topRow() const { return top_; }

 private:
  void redrawAll(std::string& out);
  void drawTooSmall(std::string& out);
  void drawCells(const std::vector<TermCell>& want, std::string& out);
  void drawPixels(const host::Frame& frame, std::string& out);
  void replayScrolls(int scrolls, std::string& out);
  void moveTo(int row, int col, std::string& out);
  void setStyle(const TermCell& cell, std::string& out);
  void putCell(const TermCell& cell, std::string& out);
  void showCursor(const host::Frame& frame, std::string& out);
  std::vector<TermCell> cellsOf(const host::Frame& frame) const;
  int visibleRows() const;

  TermCaps caps_;
  int rows_ = host::kTextRows;
  int cols_ = host::kTextCols;
  int top_ = 0;
  bool fresh_ = true;  // the terminal is in an unknown state: clear and draw everything
  bool showedTooSmall_ = false;

  // What the terminal shows, for the 80 x visible rows.
  std::vector<TermCell> shown_;
  std::vector<bool> known_;
  // The terminal's cursor and style as last set; row -1 when not known.
  int curRow_ = -1;
  int curCol_ = -1;
  bool styleKnown_ = false;
  TermCell style_;
  int cursorVisible_ = -1;  // -1 unknown, 0 hidden, 1 shown
  int cursorShape_ = -1;

  // Pixel output: the picture last sent and its colours.
  int lastMode_ = -1;
  std::vector<uint8_t> sentPixels_;
  std::array<host::Rgb, 16> sentColours_{};
  bool imageShown_ = false;
};

}  // namespace term
