#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/video.h"

namespace win {

// The two blink clocks of the PC's display adapter, driven by the vertical refresh of
// 70 frames a second: the text cursor changes every 8 frames, blinking text every 16.
inline constexpr std::chrono::microseconds kRefreshPeriod{14268};  // 1 / 70.086 Hz
inline constexpr int kCursorBlinkFrames = 8;
inline constexpr int kTextBlinkFrames = 16;

struct BlinkPhase {
  bool cursorOn = true;
  bool textOn = true;
  friend constexpr bool operator==(BlinkPhase, BlinkPhase) = default;
};
// The phase `elapsed` after the display started.
BlinkPhase PhaseAt(std::chrono::steady_clock::duration elapsed);
// How long after `elapsed` the phase next changes.
std::chrono::steady_clock::duration UntilNextPhase(std::chrono::steady_clock::duration elapsed);

// Text rows of the picture that a paint changed, first and last included (0-based).
struct RowSpan {
  int first = 0;
  int last = 0;
};

// The picture the monitor shows, as 32-bit 0xAARRGGBB pixels row after row: 640x350 in
// modes 0 and 9 (text drawn with the 8x14 glyphs), 640x200 in mode 2. The pixels are those
// of the headless machine's PNG, plus what only a live display has: the text cursor of
// mode 0 and the blinking of text whose attribute has the blink bit.
//
// Each paint redraws only the text rows the frame marks dirty, the rows the cursor left and
// entered, and the rows with blinking text when the phase changed, so a renderer uploads
// just those rows.
class Picture {
 public:
  // Paints `frame` (taken with its dirty marks consumed) over what was painted before.
  std::optional<RowSpan> paint(const host::Frame& frame, BlinkPhase phase);

  int width() const { return width_; }
  int height() const { return height_; }
  int mode() const { return mode_; }
  int rowHeight() const { return rowHeight_; }  // pixel rows per text row
  const uint32_t* pixels() const { return pixels_.data(); }
  uint32_t pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  // The colour around the picture.
  uint32_t border() const { return border_; }
  // Whether anything shown depends on the blink phase (a visible mode-0 cursor, or
  // blinking text), so the display needs waking when the phase changes.
  bool blinks() const { return blinks_; }
  BlinkPhase phase() const { return phase_; }  // the phase last painted

 private:
  void paintRow(const host::Frame& frame, int row, BlinkPhase phase);
  bool rowBlinks(const host::Frame& frame, int row) const;

  int mode_ = -1;
  int width_ = 0;
  int height_ = 0;
  int rowHeight_ = 14;
  std::vector<uint32_t> pixels_;
  std::array<uint32_t, 16> colours_{};
  uint32_t border_ = 0xFF000000;
  bool blinks_ = false;
  host::CursorState cursor_;
  BlinkPhase phase_;
};

// Where the picture goes in an output of `outWidth` x `outHeight` pixels: centred, as large
// as fits, with the monitor's 4:3 shape (`scale` 0), or at exactly `scale` output pixels per
// picture pixel when that fits (else as large as fits with the same square pixels' shape).
struct Area {
  int x = 0, y = 0, width = 0, height = 0;
  friend constexpr bool operator==(Area, Area) = default;
};
Area PictureArea(int outWidth, int outHeight, int pictureWidth, int pictureHeight, int scale);

// The scan lines the mode-0 cursor covers in a 14-line cell. Shapes given for the 8-line
// cell of the colour adapter are moved down to the same place at the bottom of the taller
// cell, as the VGA's cursor emulation does; a shape from the top stays a block.
std::pair<int, int> CursorLines(const host::CursorState& cursor);

}  // namespace win
