#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace host {

// Display adapters and what they can show: mono (text only), cga (modes 0 and 2), ega, ega
// with 64 KB of display memory (mode 9 with 4 colours) and vga (modes 0, 2 and 9).
enum class Adapter { Mono, Cga, Ega, Ega64k, Vga };
std::optional<Adapter> ParseAdapter(std::string_view name);

inline constexpr int kTextRows = 25;
inline constexpr int kTextCols = 80;

// Mode 0 cell: a character byte and an attribute byte.
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  friend constexpr bool operator==(Cell, Cell) = default;
};

// What text last put into a graphics-mode cell, so a terminal can show text as text.
// `drawn` is set when a drawing operation has changed a pixel of the cell since.
struct GlyphRecord {
  uint8_t ch = ' ';
  uint8_t fg = 0;
  bool hasText = false;
  bool drawn = false;
  bool complemented = false;  // complemented an odd number of times since: the typing cursor
  friend constexpr bool operator==(GlyphRecord, GlyphRecord) = default;
};

struct CursorState {
  int row = 0;  // 0-based
  int col = 0;
  bool visible = false;
  uint8_t startLine = 6;  // shape: first and last scan line of the cell
  uint8_t endLine = 7;
  friend constexpr bool operator==(CursorState, CursorState) = default;
};

// The standard EGA palette: register k holds k for 0..5, 20 for 6, 7 for 7, 56..63 for 8..15.
inline constexpr std::array<uint8_t, 16> kDefaultPalette = {0,  1,  2,  3,  4,  5,  20, 7,
                                                            56, 57, 58, 59, 60, 61, 62, 63};

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(Rgb, Rgb) = default;
};
// A 6-bit EGA colour: bits 0-2 blue, green, red at two thirds, bits 3-5 at one third.
Rgb EgaColour(uint8_t value);
// One of the 16 PC text colours (the default palette's colours).
Rgb TextColour(uint8_t index);

// The colour every picture shows for colour number `colourNumber` (0-15) in `mode`: mode 2
// black and white (odd numbers white), mode 9 through the palette registers, mode 0 the 16
// text colours. Only the display adapter decides this; pictures take it from here.
Rgb ModeColour(int mode, const std::array<uint8_t, 16>& palette, uint8_t colourNumber);
// The same for all 16 colour numbers at once, as a picture looks them up pixel by pixel.
std::array<Rgb, 16> ModeColours(int mode, const std::array<uint8_t, 16>& palette);
// The colour around the picture: the border register, black in mode 2.
Rgb BorderColour(int mode, uint8_t border);

// Everything a renderer needs, copied in one go under the lock.
struct Frame {
  int mode = 0;
  int width = 0;  // pixels; 0 in mode 0
  int height = 0;
  int cellHeight = 14;
  std::array<Cell, kTextRows * kTextCols> cells{};
  std::array<GlyphRecord, kTextRows * kTextCols> glyphs{};
  std::vector<uint8_t> pixels;  // width * height palette indices (graphics modes)
  std::array<uint8_t, 16> palette = kDefaultPalette;
  uint8_t border = 0;
  CursorState cursor;
  uint64_t generation = 0;           // grows with every change
  std::bitset<kTextRows> dirtyRows;  // text rows changed since the previous frame was taken
  int scrolls = 0;    // mode 0 scrolls of rows 1-24 since the previous frame (already in cells)
  bool full = false;  // mode or palette changed: redraw everything
};
// The display colour of each colour number of a frame.
std::array<Rgb, 16> FrameColours(const Frame& frame);

// The display adapter: mode, text cells, pixels, palette, cursor. No spec logic lives here;
// the runtime decides what to draw. Every method is safe to call from any thread.
class Video {
 public:
  explicit Video(Adapter adapter = Adapter::Vga);

  Adapter adapter() const { return adapter_; }
  bool canShow(int mode) const;
  bool has64k() const { return adapter_ == Adapter::Ega64k; }

  int mode() const;
  // Switches the display: clears it, shows the default palette, cursor to the top left.
  void setMode(int mode);
  int width() const;  // pixels; 0 in mode 0
  int height() const;
  int cellHeight() const;  // 8 in mode 2, 14 otherwise

  // Text cells (mode 0). Row and column are 0-based.
  Cell cell(int row, int col) const;
  void setCell(int row, int col, Cell cell);
  // A run of characters in one attribute along a row from (row, col), cut at column 80:
  // one lock for the run, for command output that comes by the megabyte.
  void setCells(int row, int col, std::string_view chars, uint8_t attr);
  void fillText(Cell cell);  // every cell
  // Moves rows top+1..bottom up by one and fills `bottom` with `fill`.
  void scrollText(int top, int bottom, Cell fill);

  // Pixels (graphics modes). Reads outside the screen give 0; writes there are dropped.
  uint8_t pixel(int x, int y) const;
  void setPixel(int x, int y, uint8_t colour);
  void fillSpan(int y, int x0, int x1, uint8_t colour);  // x0..x1 inclusive, clipped
  void fillPixels(uint8_t colour);                       // also forgets all glyph records
  // Draws the code page 437 glyph over the whole cell, fg on bg, and records it.
  void drawGlyph(int row, int col, uint8_t ch, uint8_t fg, uint8_t bg);
  // XORs every pixel of the cell with `mask` (the block cursor of the graphics modes).
  void complementCell(int row, int col, uint8_t mask);
  // Moves all 25 text rows up by one and fills the last with colour 0.
  void scrollPixels();
  GlyphRecord glyph(int row, int col) const;

  // Locked bulk access for the drawing operations, which touch many pixels.
  class Surface {
   public:
    int width() const { return video_.width_; }
    int height() const { return video_.height_; }
    uint8_t get(int x, int y) const;
    void set(int x, int y, uint8_t colour);
    void span(int y, int x0, int x1, uint8_t colour);

   private:
    friend class Video;
    explicit Surface(Video& video) : video_(video), lock_(video.mutex_) {}
    Video& video_;
    std::unique_lock<std::mutex> lock_;
  };
  Surface surface() { return Surface(*this); }

  // Palette (mode 9; in mode 2 colour 0 is black and 1 white).
  std::array<uint8_t, 16> palette() const;
  uint8_t border() const;
  void setPaletteRegister(int index, uint8_t value);
  void setBorder(uint8_t value);
  void resetPalette();
  // The colour a renderer shows for a colour number in the current mode.
  Rgb colourOf(uint8_t colourNumber) const;

  // Hardware cursor.
  CursorState cursor() const;
  void setCursorPosition(int row, int col);
  void setCursorVisible(bool visible);
  void setCursorShape(uint8_t startLine, uint8_t endLine);

  // A copy of the whole display; with `consume`, the dirty marks are cleared.
  Frame frame(bool consume);
  uint64_t generation() const;

  // Called at the first change after a frame was consumed, so a renderer can sleep until
  // there is something new to draw. It runs with the video locked: it may only signal
  // (write to an eventfd, notify a condition variable), never call back into the video.
  void setChangeHook(std::function<void()> hook);

 private:
  void markRowLocked(int row);
  void markPixelLocked(int x, int y);
  void setPixelLocked(int x, int y, uint8_t colour);
  void clearLocked();
  void changedLocked();  // every change goes through here

  Adapter adapter_;
  mutable std::mutex mutex_;
  int mode_ = 0;
  int width_ = 0;
  int height_ = 0;
  int cellHeight_ = 14;
  std::array<Cell, kTextRows * kTextCols> cells_{};
  std::array<GlyphRecord, kTextRows * kTextCols> glyphs_{};
  std::vector<uint8_t> pixels_;
  std::array<uint8_t, 16> palette_ = kDefaultPalette;
  uint8_t border_ = 0;
  CursorState cursor_;
  uint64_t generation_ = 1;
  std::bitset<kTextRows> dirty_;
  int scrolls_ = 0;
  bool full_ = true;
  std::function<void()> changeHook_;
  bool hookFired_ = false;
};

}  // namespace host
