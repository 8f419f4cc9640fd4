/*
 * Turns frames of the video model into 32-bit pixels and works out the blink timing, cursor shape
 * and placement that showing them needs. A paint first gathers the text rows to redraw by
 * comparing the new frame and phase with what the previous paint stored. It then stores the new
 * state and draws last, because paintRow takes the sizes and colours from the members. The span it
 * returns runs from the first row drawn to the last, so rows that were not redrawn may lie inside
 * it.
 */
#include "frontends/window/picture.h"

#include <algorithm>
#include <bitset>

#include "host/glyphs.h"

namespace win {
namespace {

constexpr int kCellWidth = 8;

uint32_t Argb(host::Rgb c) {
  return 0xFF000000u | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

std::array<uint32_t, 16> ColoursOf(const host::Frame& frame) {
  const std::array<host::Rgb, 16> rgb = host::FrameColours(frame);
  std::array<uint32_t, 16> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = Argb(rgb[i]);
  return colours;
}

long long Frames(std::chrono::steady_clock::duration elapsed) {
  return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() /
         kRefreshPeriod.count();
}

}  // namespace

// At frame 20 the cursor count is 20 / 8 = 2, even and so on, while the text count is 20 / 16 = 1,
// odd and so off.
BlinkPhase PhaseAt(std::chrono::steady_clock::duration elapsed) {
  const long long frames = Frames(elapsed);
  return BlinkPhase{(frames / kCursorBlinkFrames) % 2 == 0, (frames / kTextBlinkFrames) % 2 == 0};
}

std::chrono::steady_clock::duration UntilNextPhase(std::chrono::steady_clock::duration elapsed) {
  // The text clock changes only where the cursor clock does, so the cursor's is the next.
  const long long next = (Frames(elapsed) / kCursorBlinkFrames + 1) * kCursorBlinkFrames;
  // From frame 10 the next change is frame (10 / 8 + 1) * 8 = 16. On a boundary the following one
  // is taken, so the wait is never zero.
  return next * kRefreshPeriod - elapsed;
}

std::pair<int, int> CursorLines(const host::CursorState& cursor) {
  int start = cursor.startLine;
  int end = cursor.endLine;
  if (start <= 7 && end <= 7 && start != 0) {
    start += 6;
    end += 6;
  } else if (start == 0 && end <= 7) {
    end = 13;
  }
  return {std::min(start, 13), std::min(end, 13)};
}

Area PictureArea(int outWidth, int outHeight, int pictureWidth, int pictureHeight, int scale) {
  // The shape as width:height; 4:3 for the monitor, the pixel grid's own for square pixels.
  const long long shapeW = scale > 0 ? pictureWidth : 4;
  const long long shapeH = scale > 0 ? pictureHeight : 3;
  long long width = 0;
  long long height = 0;
  if (scale > 0 && static_cast<long long>(pictureWidth) * scale <= outWidth &&
      static_cast<long long>(pictureHeight) * scale <= outHeight) {
    width = static_cast<long long>(pictureWidth) * scale;
    // Cross-multiplying compares the shapes without fractions. For 1000x600 at 4:3, 3000 exceeds
    // 2400, so the height limits: 600 high, (2400 + 1) / 3 = 800 wide, and 100 left over on each
    // side.
    height = static_cast<long long>(pictureHeight) * scale;
  } else if (outWidth * shapeH <= outHeight * shapeW) {
    width = outWidth;
    height = (outWidth * shapeH + shapeW / 2) / shapeW;
  } else {
    height = outHeight;
    width = (outHeight * shapeW + shapeH / 2) / shapeH;
  }
  // A negative output size ends as an empty area instead of a negative one.
  width = std::clamp<long long>(width, 0, std::max(outWidth, 0));
  height = std::clamp<long long>(height, 0, std::max(outHeight, 0));
  return Area{static_cast<int>((outWidth - width) / 2), static_cast<int>((outHeight - height) / 2),
              static_cast<int>(width), static_cast<int>(height)};
}

bool Picture::rowBlinks(const host::Frame& frame, int row) const {
  for (int col = 0; col < host::kTextCols; ++col) {
    if (frame.cells[row * host::kTextCols + col].attr & 0x80) return true;
  }
  return false;
}

std::optional<RowSpan> Picture::paint(const host::Frame& frame, BlinkPhase phase) {
  std::bitset<host::kTextRows> rows = frame.dirtyRows;
  const int width = frame.mode == 0 ? host::kTextCols * kCellWidth : frame.width;
  const int rowHeight = frame.mode == 0 ? 14 : frame.cellHeight;
  const int height = host::kTextRows * rowHeight;
  const std::array<uint32_t, 16> colours = ColoursOf(frame);
  // The pixels hold final colours, not palette indices, so a palette change makes every row stale.
  // The initial mode_ of -1 matches no real mode, which makes the first paint a full one.
  if (frame.full || frame.mode != mode_ || width != width_ || height != height_ ||
      colours != colours_) {
    rows.set();
  }
  // The black fill never shows, since a change of size has just marked all rows for painting.
  if (width != width_ || height != height_) {
    pixels_.assign(static_cast<std::size_t>(width) * height, 0xFF000000u);
  }
  mode_ = frame.mode;
  width_ = width;
  height_ = height;
  rowHeight_ = rowHeight;
  colours_ = colours;
  border_ = Argb(host::BorderColour(frame.mode, frame.border));

  bool anyBlinking = false;
  if (frame.mode == 0) {
    // A scroll moved the marks of the rows with it: the whole text window is new.
    if (frame.scrolls > 0) {
      for (int row = 0; row < host::kTextRows - 1; ++row) rows.set(static_cast<std::size_t>(row));
    }
    const bool cursorShown = frame.cursor.visible || cursor_.visible;
    // cursor_ and phase_ must still describe the previous paint here: the old row is redrawn to
    // erase the cursor, the new one to show it. Clamping matters because bitset::set throws on an
    // index out of range.
    if (cursorShown && (frame.cursor != cursor_ || phase.cursorOn != phase_.cursorOn)) {
      rows.set(static_cast<std::size_t>(std::clamp(cursor_.row, 0, host::kTextRows - 1)));
      rows.set(static_cast<std::size_t>(std::clamp(frame.cursor.row, 0, host::kTextRows - 1)));
    }
    for (int row = 0; row < host::kTextRows; ++row) {
      if (!rowBlinks(frame, row)) continue;
      // Noted even when the phase is unchanged, as blinks_ below depends on it.
      anyBlinking = true;
      if (phase.textOn != phase_.textOn) rows.set(static_cast<std::size_t>(row));
    }
  }
  blinks_ = frame.mode == 0 && (frame.cursor.visible || anyBlinking);
  cursor_ = frame.cursor;
  phase_ = phase;

  std::optional<RowSpan> span;
  for (int row = 0; row < host::kTextRows; ++row) {
    if (!rows.test(static_cast<std::size_t>(row))) continue;
    paintRow(frame, row, phase);
    if (!span) span = RowSpan{row, row};
    span->last = row;
  }
  return span;
}

void Picture::paintRow(const host::Frame& frame, int row, BlinkPhase phase) {
  // Row 2 of a 640-wide picture with 14-line rows starts at pixel 2 * 14 * 640 = 17920.
  uint32_t* top = pixels_.data() + static_cast<std::size_t>(row) * rowHeight_ * width_;
  if (frame.mode != 0) {
    const uint8_t* source =
        frame.pixels.data() + static_cast<std::size_t>(row) * rowHeight_ * width_;
    const std::size_t count = static_cast<std::size_t>(rowHeight_) * width_;
    for (std::size_t i = 0; i < count; ++i) top[i] = colours_[source[i] & 15];
    return;
  }
  const bool cursorHere = frame.cursor.visible && phase.cursorOn && frame.cursor.row == row &&
                          frame.cursor.col >= 0 && frame.cursor.col < host::kTextCols;
  const auto [cursorStart, cursorEnd] = CursorLines(frame.cursor);
  for (int col = 0; col < host::kTextCols; ++col) {
    const host::Cell cell = frame.cells[row * host::kTextCols + col];
    const uint32_t bg = colours_[(cell.attr >> 4) & 7];
    // Bit 7 is the blink flag, leaving three bits for the background: 0x9E is colour 14 on colour
    // 1, blinking. In the off phase the glyph is painted in its background colour, which hides it.
    const uint32_t fg = (cell.attr & 0x80) && !phase.textOn ? bg : colours_[cell.attr & 15];
    uint32_t* cellTop = top + col * kCellWidth;
    host::PaintGlyph(cellTop, static_cast<std::size_t>(width_), cell.ch, 14, fg, bg);
    if (cursorHere && frame.cursor.col == col) {
      // The cursor shows in the cell's foreground colour, blinking or not.
      for (int line = cursorStart; line <= cursorEnd; ++line) {
        uint32_t* out = cellTop + static_cast<std::size_t>(line) * width_;
        std::fill(out, out + kCellWidth, colours_[cell.attr & 15]);
      }
    }
  }
}

}  // namespace win
