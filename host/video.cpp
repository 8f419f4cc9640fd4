/*
 * Holds the state of the display and hands out copies of it for drawing. Writers change cells or
 * pixels under one mutex, mark the text rows they touched and report through changedLocked, which
 * raises the generation and may fire the hook; frame then copies everything and, if asked, clears
 * the marks and re-arms the hook. Pixels are stored as colour numbers, one byte each, and become
 * RGB only in the free colour functions. Methods ending in Locked expect the caller to hold the
 * mutex, which is not recursive.
 */
#include "host/video.h"

#include <algorithm>

#include "host/glyphs.h"

namespace host {

std::optional<Adapter> ParseAdapter(std::string_view name) {
  if (name == "mono") return Adapter::Mono;
  if (name == "cga") return Adapter::Cga;
  if (name == "ega") return Adapter::Ega;
  if (name == "ega64k") return Adapter::Ega64k;
  if (name == "vga") return Adapter::Vga;
  return std::nullopt;
}

Rgb EgaColour(uint8_t value) {
  // Each channel adds 0xAA for its high bit and 0x55 for its low one. Value 20 has bits 2 and 4
  // set, so red is 0xAA, green 0x55 and blue 0: brown.
  auto level = [&](int high, int low) {
    return static_cast<uint8_t>(((value >> high) & 1) * 0xAA + ((value >> low) & 1) * 0x55);
  };
  return Rgb{level(2, 5), level(1, 4), level(0, 3)};
}

Rgb TextColour(uint8_t index) {
  return EgaColour(kDefaultPalette[index & 15]);
}

Rgb ModeColour(int mode, const std::array<uint8_t, 16>& palette, uint8_t colourNumber) {
  if (mode == 2) return colourNumber & 1 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
  if (mode == 9) return EgaColour(palette[colourNumber & 15]);
  return TextColour(colourNumber);
}

std::array<Rgb, 16> ModeColours(int mode, const std::array<uint8_t, 16>& palette) {
  std::array<Rgb, 16> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = ModeColour(mode, palette, static_cast<uint8_t>(i));
  }
  return colours;
}

Rgb BorderColour(int mode, uint8_t border) {
  return mode == 2 ? Rgb{0, 0, 0} : EgaColour(border);
}

std::array<Rgb, 16> FrameColours(const Frame& frame) {
  return ModeColours(frame.mode, frame.palette);
}

Video::Video(Adapter adapter) : adapter_(adapter) {
  if (adapter_ == Adapter::Mono) {
    cursor_.startLine = 11;
    cursor_.endLine = 12;
  }
}

bool Video::canShow(int mode) const {
  switch (mode) {
    case 0:
      return true;
    case 2:
      return adapter_ != Adapter::Mono;
    case 9:
      return adapter_ == Adapter::Ega || adapter_ == Adapter::Ega64k || adapter_ == Adapter::Vga;
    default:
      return false;
  }
}

int Video::mode() const {
  std::lock_guard lock(mutex_);
  return mode_;
}

// Does not consult canShow. Mode 0 leaves width_ at 0 and pixels_ empty, which drawGlyph,
// complementCell and scrollPixels test before they index pixels. Cursor visibility and shape carry
// over.
void Video::setMode(int mode) {
  std::lock_guard lock(mutex_);
  mode_ = mode;
  width_ = mode == 0 ? 0 : 640;
  height_ = mode == 2 ? 200 : (mode == 9 ? 350 : 0);
  cellHeight_ = mode == 2 ? 8 : 14;
  pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
  palette_ = kDefaultPalette;
  border_ = 0;
  clearLocked();
  cursor_.row = 0;
  cursor_.col = 0;
  full_ = true;
  changedLocked();
}

int Video::width() const {
  std::lock_guard lock(mutex_);
  return width_;
}
int Video::height() const {
  std::lock_guard lock(mutex_);
  return height_;
}
int Video::cellHeight() const {
  std::lock_guard lock(mutex_);
  return cellHeight_;
}

// Raises no generation and fires no hook, so the caller must follow it with changedLocked.
void Video::clearLocked() {
  cells_.fill(Cell{});
  glyphs_.fill(GlyphRecord{});
  std::fill(pixels_.begin(), pixels_.end(), 0);
  dirty_.set();
}

void Video::markRowLocked(int row) {
  dirty_.set(static_cast<std::size_t>(row));
  changedLocked();
}

// The caller has clipped x and y and calls changedLocked itself. In mode 9, pixel (20, 30) falls
// in row 2, column 2.
void Video::markPixelLocked(int x, int y) {
  int row = y / cellHeight_;
  if (row >= kTextRows) return;  // mode 9 has 350 lines = 25 rows exactly; mode 2 200 = 25
  glyphs_[row * kTextCols + x / 8].drawn = true;
  dirty_.set(static_cast<std::size_t>(row));
}

Cell Video::cell(int row, int col) const {
  std::lock_guard lock(mutex_);
  return cells_[row * kTextCols + col];
}

void Video::setCell(int row, int col, Cell cell) {
  std::lock_guard lock(mutex_);
  cells_[row * kTextCols + col] = cell;
  markRowLocked(row);
}

void Video::setCells(int row, int col, std::string_view chars, uint8_t attr) {
  // col must be in 0..79: past 80 the limit would turn negative and wrap to a huge count. From
  // column 78, five characters are cut to two.
  const std::size_t count = std::min(chars.size(), static_cast<std::size_t>(kTextCols - col));
  Cell* out = &cells_[row * kTextCols + col];
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < count; ++i) out[i] = Cell{static_cast<uint8_t>(chars[i]), attr};
  markRowLocked(row);
}

void Video::fillText(Cell cell) {
  std::lock_guard lock(mutex_);
  cells_.fill(cell);
  dirty_.set();
  changedLocked();
}

void Video::scrollText(int top, int bottom, Cell fill) {
  std::lock_guard lock(mutex_);
  // Copying forward works although the ranges overlap, because the target starts before the
  // source. With top equal to bottom nothing is copied and the row is just filled.
  std::copy(cells_.begin() + (top + 1) * kTextCols, cells_.begin() + (bottom + 1) * kTextCols,
            cells_.begin() + top * kTextCols);
  std::fill(cells_.begin() + bottom * kTextCols, cells_.begin() + (bottom + 1) * kTextCols, fill);
  // Only a scroll of the 24 rows above the last one is counted. The loop must run upwards in r:
  // each mark is read from r + 1 before that one is overwritten, so a mark on row 5 ends on row 4.
  if (top == 0 && bottom == kTextRows - 2) {
    // Renderers replay the scroll, so marks made before it move up with the rows.
    for (int r = top; r < bottom; ++r)
      dirty_.set(static_cast<std::size_t>(r), dirty_.test(static_cast<std::size_t>(r + 1)));
    dirty_.set(static_cast<std::size_t>(bottom));
    ++scrolls_;
  } else {
    for (int r = top; r <= bottom; ++r) dirty_.set(static_cast<std::size_t>(r));
  }
  changedLocked();
}

uint8_t Video::pixel(int x, int y) const {
  std::lock_guard lock(mutex_);
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void Video::setPixelLocked(int x, int y, uint8_t colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * width_ + x] = colour;
  markPixelLocked(x, y);
}

void Video::setPixel(int x, int y, uint8_t colour) {
  std::lock_guard lock(mutex_);
  setPixelLocked(x, y, colour);
  changedLocked();
}

void Video::fillSpan(int y, int x0, int x1, uint8_t colour) {
  // The Surface holds the lock until the call returns, so taking mutex_ here as well would
  // deadlock.
  Surface s = surface();
  s.span(y, x0, x1, colour);
}

void Video::fillPixels(uint8_t colour) {
  std::lock_guard lock(mutex_);
  std::fill(pixels_.begin(), pixels_.end(), colour);
  glyphs_.fill(GlyphRecord{});
  dirty_.set();
  changedLocked();
}

void Video::drawGlyph(int row, int col, uint8_t ch, uint8_t fg, uint8_t bg) {
  std::lock_guard lock(mutex_);
  // pixels_ is empty in mode 0, so there is nothing to index. In the graphics modes row and col
  // must lie on the screen.
  if (width_ == 0) return;
  PaintGlyph(&pixels_[static_cast<std::size_t>(row * cellHeight_) * width_ + col * 8],
             static_cast<std::size_t>(width_), ch, cellHeight_, fg, bg);
  glyphs_[row * kTextCols + col] = GlyphRecord{ch, fg, true, false};
  markRowLocked(row);
}

void Video::complementCell(int row, int col, uint8_t mask) {
  std::lock_guard lock(mutex_);
  if (width_ == 0) return;
  for (int line = 0; line < cellHeight_; ++line) {
    uint8_t* out = &pixels_[static_cast<std::size_t>(row * cellHeight_ + line) * width_ + col * 8];
    for (int bit = 0; bit < 8; ++bit) out[bit] ^= mask;
  }
  GlyphRecord& glyph = glyphs_[row * kTextCols + col];
  // Two calls with the same mask restore the pixels and the complemented flag, but drawn stays set
  // until the record is replaced.
  glyph.drawn = true;
  glyph.complemented = !glyph.complemented;
  markRowLocked(row);
}

void Video::scrollPixels() {
  std::lock_guard lock(mutex_);
  if (width_ == 0) return;
  const std::size_t rowBytes = static_cast<std::size_t>(cellHeight_) * width_;
  std::copy(pixels_.begin() + rowBytes, pixels_.end(), pixels_.begin());
  std::fill(pixels_.end() - rowBytes, pixels_.end(), 0);
  std::copy(glyphs_.begin() + kTextCols, glyphs_.end(), glyphs_.begin());
  std::fill(glyphs_.end() - kTextCols, glyphs_.end(), GlyphRecord{});
  dirty_.set();
  changedLocked();
}

GlyphRecord Video::glyph(int row, int col) const {
  std::lock_guard lock(mutex_);
  return glyphs_[row * kTextCols + col];
}

uint8_t Video::Surface::get(int x, int y) const {
  if (x < 0 || y < 0 || x >= video_.width_ || y >= video_.height_) return 0;
  return video_.pixels_[static_cast<std::size_t>(y) * video_.width_ + x];
}

void Video::Surface::set(int x, int y, uint8_t colour) {
  video_.setPixelLocked(x, y, colour);
  video_.changedLocked();
}

// Clips to the screen first, which keeps the row and column indexes below valid; a reversed span
// or one wholly outside draws nothing. x from 3 to 20 marks cells 0 to 2. In mode 0 the height is
// 0, so no y passes.
void Video::Surface::span(int y, int x0, int x1, uint8_t colour) {
  if (y < 0 || y >= video_.height_) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, video_.width_ - 1);
  if (x0 > x1) return;
  uint8_t* row = &video_.pixels_[static_cast<std::size_t>(y) * video_.width_];
  std::fill(row + x0, row + x1 + 1, colour);
  const int textRow = y / video_.cellHeight_;
  for (int c = x0 / 8; c <= x1 / 8; ++c) video_.glyphs_[textRow * kTextCols + c].drawn = true;
  video_.dirty_.set(static_cast<std::size_t>(textRow));
  video_.changedLocked();
}

std::array<uint8_t, 16> Video::palette() const {
  std::lock_guard lock(mutex_);
  return palette_;
}

uint8_t Video::border() const {
  std::lock_guard lock(mutex_);
  return border_;
}

void Video::setPaletteRegister(int index, uint8_t value) {
  std::lock_guard lock(mutex_);
  palette_[index & 15] = value & 63;
  // The pixels keep their colour numbers, so no row is marked, yet all of them may look different.
  full_ = true;
  changedLocked();
}

void Video::setBorder(uint8_t value) {
  std::lock_guard lock(mutex_);
  border_ = value & 63;
  full_ = true;
  changedLocked();
}

void Video::resetPalette() {
  std::lock_guard lock(mutex_);
  palette_ = kDefaultPalette;
  border_ = 0;
  full_ = true;
  changedLocked();
}

Rgb Video::colourOf(uint8_t colourNumber) const {
  std::lock_guard lock(mutex_);
  return ModeColour(mode_, palette_, colourNumber);
}

CursorState Video::cursor() const {
  std::lock_guard lock(mutex_);
  return cursor_;
}

// A cursor move marks no row, so a renderer has to compare the frame's cursor with the one it drew
// last.
void Video::setCursorPosition(int row, int col) {
  std::lock_guard lock(mutex_);
  cursor_.row = row;
  cursor_.col = col;
  changedLocked();
}

void Video::setCursorVisible(bool visible) {
  std::lock_guard lock(mutex_);
  cursor_.visible = visible;
  changedLocked();
}

void Video::setCursorShape(uint8_t startLine, uint8_t endLine) {
  std::lock_guard lock(mutex_);
  cursor_.startLine = startLine;
  cursor_.endLine = endLine;
  changedLocked();
}

// One lock for the whole copy keeps marks and contents in step. Consuming suits a single renderer,
// as a second one would miss the marks the first had cleared; a call without consume leaves them
// in place.
Frame Video::frame(bool consume) {
  std::lock_guard lock(mutex_);
  Frame f;
  f.mode = mode_;
  f.width = width_;
  f.height = height_;
  f.cellHeight = cellHeight_;
  f.cells = cells_;
  f.glyphs = glyphs_;
  f.pixels = pixels_;
  f.palette = palette_;
  f.border = border_;
  f.cursor = cursor_;
  f.generation = generation_;
  f.dirtyRows = dirty_;
  f.scrolls = scrolls_;
  f.full = full_;
  if (consume) {
    dirty_.reset();
    scrolls_ = 0;
    full_ = false;
    hookFired_ = false;
  }
  return f;
}

// hookFired_ holds back further calls until a frame is consumed, so a burst of 1000 setCell calls
// signals once while the generation grows by 1000.
void Video::changedLocked() {
  ++generation_;
  if (changeHook_ && !hookFired_) {
    hookFired_ = true;
    changeHook_();
  }
}

void Video::setChangeHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  changeHook_ = std::move(hook);
  hookFired_ = false;
}

uint64_t Video::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

}  // namespace host
