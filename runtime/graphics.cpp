/*
 * Draws circles, lines, boxes and flood fills on the video surface and sets the display mode they
 * depend on. SetDisplayMode has to come first: it fills the shared state with the clip rectangle,
 * the highest colour and the aspect ratios, and the drawing calls that take real coordinates
 * refuse mode 0. Those calls round to 16-bit pixels, move the pen, mask the colour and then plot.
 * TraceLine and FillRegion do the plotting of lines and fills from integers and also serve the
 * macro language directly.
 */
#include "runtime/graphics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/runtime.h"

namespace rt {

namespace {

// Real coordinates become signed 16-bit pixel positions, halves going to the even neighbour.
// A value that does not fit is an overflow, as for any conversion to a 16-bit integer.
int16_t ToPixel(Runtime& rt, double value) {
  const double rounded = std::nearbyint(value);
  // The test is negated so that NaN, which fails both comparisons, is raised as well instead of
  // reaching the cast. 2.5 gives 2, while 32767.5 rounds to 32768 and overflows.
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) rt.trap.Raise(err::Overflow);
  return static_cast<int16_t>(rounded);
}

bool Inside(const ClipRect& clip, int x, int y) {
  return x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
}

// One bit for each edge a point lies beyond, so a point past a corner has two. For two ends, an OR
// of zero means both are inside, and a common bit in the AND means both are beyond the same edge.
enum Outcode : unsigned { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };

unsigned OutcodeOf(const ClipRect& clip, int x, int y) {
  unsigned code = 0;
  if (x < clip.left) code |= kLeft;
  if (x > clip.right) code |= kRight;
  if (y < clip.top) code |= kTop;
  if (y > clip.bottom) code |= kBottom;
  return code;
}

int RoundSingle(float value) {
  return static_cast<int>(std::nearbyint(value));
}

// Cohen-Sutherland in single precision: end points outside are moved onto the crossed edge
// along the original line and rounded. False when the line lies wholly outside.
bool ClipLine(const ClipRect& clip, int& x1, int& y1, int& x2, int& y2) {
  unsigned code1 = OutcodeOf(clip, x1, y1);
  unsigned code2 = OutcodeOf(clip, x2, y2);
  if ((code1 | code2) == 0) return true;
  // A vertical line has no slope and keeps its x in the loop. A horizontal line outside the top or
  // bottom has that bit in both codes, so it is rejected before anything is divided by its zero
  // slope.
  const bool vertical = x1 == x2;
  const float slope = vertical ? 0.0f : static_cast<float>(y2 - y1) / static_cast<float>(x2 - x1);
  const float intercept = static_cast<float>(y1) - slope * static_cast<float>(x1);
  // Each move puts an end on one more edge; eight moves settle any line.
  for (int move = 0; move < 8; ++move) {
    if ((code1 | code2) == 0) return true;
    if ((code1 & code2) != 0) return false;
    const bool first = code1 != 0;
    const unsigned code = first ? code1 : code2;
    int x = 0, y = 0;
    // Top and bottom are settled before left and right. With a clip starting at 0,0, the line from
    // (-10,-10) to (100,100) has slope 1 and intercept 0, so moving its first end to y = 0 gives x
    // = 0 and clears both bits in one move.
    if (code & (kTop | kBottom)) {
      y = (code & kTop) ? clip.top : clip.bottom;
      x = vertical ? x1 : RoundSingle((static_cast<float>(y) - intercept) / slope);
    } else {
      x = (code & kLeft) ? clip.left : clip.right;
      y = RoundSingle(slope * static_cast<float>(x) + intercept);
    }
    if (first) {
      x1 = x, y1 = y, code1 = OutcodeOf(clip, x, y);
    } else {
      x2 = x, y2 = y, code2 = OutcodeOf(clip, x, y);
    }
  }
  return (code1 | code2) == 0;
}

// The aspect constants are stored bit patterns, not values computed at run time.
constexpr float FromBits(uint32_t bits) {
  return std::bit_cast<float>(bits);
}

}  // namespace

void Graphics::SetDisplayMode(int mode) {
  host::Video& video = rt_.video();
  // Modes 1, 7, 8 and 10 to 12 exist on some adapters but are never asked for; they are
  // refused like the numbers that name no mode at all.
  ErrorTrap::Concerning about(rt_.trap, "set the display mode " + std::to_string(mode));
  if (mode != 0 && mode != 2 && mode != 9) {
    rt_.trap.Raise(err::IllegalFunctionCall, "there is no such mode");
  }
  if (!video.canShow(mode)) {
    rt_.trap.Raise(err::IllegalFunctionCall, "the display adapter cannot show it");
  }

  const bool changed = mode != video.mode();
  if (changed) video.setMode(mode);
  state_.mode = mode;
  // highestColour also serves as the mask for colour numbers, so it has to stay one less than a
  // power of two, as 1, 3 and 15 are.
  switch (mode) {
    case 2:
      state_.highestColour = 1;
      state_.aspect = FromBits(0x3ED55556);
      state_.inverseAspect = FromBits(0x4019999A);
      break;
    case 9:
      state_.highestColour = video.has64k() ? 3 : 15;
      state_.aspect = FromBits(0x3F3AE148);
      state_.inverseAspect = FromBits(0x3FAF5C28);
      break;
    default:
      state_.highestColour = 15;
      state_.aspect = 0;
      state_.inverseAspect = 0;
      break;
  }
  // Read after setMode, because the size belongs to the mode now showing. The bounds are
  // inclusive, hence the minus one.
  state_.clip = ClipRect{0, 0, video.width() - 1, video.height() - 1};
  CentrePen();
  rt_.console.DisplayModeSet(changed, static_cast<uint8_t>(state_.highestColour));
  rt_.macro.SetColour(state_.highestColour);
}

// Must run before the first SetDisplayMode, or GiveDisplayBack would restore a mode the program
// chose itself.
void Graphics::KeepStartingDisplay() {
  startMode_ = rt_.video().mode();
  startCursor_ = rt_.video().cursor();
}

void Graphics::GiveDisplayBack() {
  host::Video& video = rt_.video();
  int row = rt_.console.state().row;
  int col = rt_.console.state().col;
  if (video.mode() != startMode_) {
    video.setMode(startMode_);
    row = 0;
    col = 0;
  }
  video.setCursorPosition(row, col);
  video.setCursorShape(startCursor_.startLine, startCursor_.endLine);
  video.setCursorVisible(startCursor_.visible);
  if (video.adapter() != host::Adapter::Mono && video.adapter() != host::Adapter::Cga) {
    video.resetPalette();
  }
}

void Graphics::DrawCircle(double x, double y, double radius, std::optional<int> colour) {
  if (state_.mode == 0) rt_.trap.Raise(err::IllegalFunctionCall);
  const int16_t cx = ToPixel(rt_, x);
  const int16_t cy = ToPixel(rt_, y);
  // The pen goes to the centre even when the circle turns out too large to draw or lies outside
  // the clip.
  state_.penX = cx;
  state_.penY = cy;
  // Colours beyond the mode's range wrap by masking: with a highest colour of 1, colour 2 becomes
  // 0 and colour 3 becomes 1.
  const auto c = static_cast<uint8_t>(colour.value_or(state_.highestColour) & state_.highestColour);

  // The two radii from the stored single-precision ratio, multiplied in extended precision.
  const long double a = state_.aspect;
  long double rxReal = 0, ryReal = 0;
  // The larger radius is the one given and the other is shortened: an aspect of 0.5 turns radius
  // 100 into 100 across and 50 down.
  if (a < 1) {
    rxReal = std::nearbyintl(radius);
    ryReal = std::nearbyintl(static_cast<long double>(radius) * a);
  } else {
    ryReal = std::nearbyintl(radius);
    rxReal = std::nearbyintl(static_cast<long double>(radius) * (1 / a));
  }
  // A radius that rounds to zero becomes 1, since both are divisors below.
  if (rxReal == 0) rxReal = 1;
  if (ryReal == 0) ryReal = 1;
  const long double mReal = std::max(rxReal, ryReal);
  // M = 100 * m * m must fit in 32 unsigned bits, or nothing is drawn (NaN fails too).
  if (!(100 * mReal * mReal <= 4294967295.0L)) return;

  const auto rx = static_cast<int64_t>(rxReal);
  const auto ry = static_cast<int64_t>(ryReal);
  const auto m = static_cast<int64_t>(mReal);
  const int64_t bigM = 100 * m * m;
  // The tracer decides its steps in 32-bit wrapping arithmetic; its pixels depend on that.
  const auto M = static_cast<uint32_t>(bigM);
  // The outline is kx*x*x + ky*y*y = M. Radii 100 and 50 give M = 1000000, kx = 100 and ky = 400.
  const auto kx = static_cast<uint32_t>((bigM / rx) / rx);
  const auto ky = static_cast<uint32_t>((bigM / ry) / ry);
  const auto ry32 = static_cast<uint32_t>(ry);

  int32_t px = 0;
  auto py = static_cast<int32_t>(ry);
  // P is 2*kx*px, Q is 2*ky*py, and E is how far the current point lies off the outline, all
  // modulo 2^32. stepX and stepY keep these three in line with px and py, so a position must not
  // change without them.
  uint32_t P = 0;
  uint32_t Q = 2 * ky * ry32;
  uint32_t E = ky * ry32 * ry32 - M;
  // Compares as signed numbers, because E drops below zero inside the outline and would look huge
  // as an unsigned value.
  auto less = [](uint32_t l, uint32_t r) {
    return static_cast<int32_t>(l) < static_cast<int32_t>(r);
  };

  const ClipRect clip = state_.clip;
  host::Video::Surface surface = rt_.video().surface();
  auto plot4 = [&] {
    const int64_t xs[2] = {int64_t{cx} + px, int64_t{cx} - px};
    const int64_t ys[2] = {int64_t{cy} + py, int64_t{cy} - py};
    for (int64_t py4 : ys) {
      for (int64_t px4 : xs) {
        if (px4 >= clip.left && px4 <= clip.right && py4 >= clip.top && py4 <= clip.bottom) {
          surface.set(static_cast<int>(px4), static_cast<int>(py4), c);
        }
      }
    }
  };
  auto stepY = [&](uint32_t t2) {
    --py;
    E -= t2;
    Q = t2 - ky;
  };
  auto stepX = [&](uint32_t t1) {
    ++px;
    E += t1;
    P = t1 + kx;
  };

  // The flat part, from the top: x advances at every step and y drops only when the error calls
  // for it. With radii 100 and 50, the first pass has t1 = 100 and t2 = 39600; 200 is less than
  // 39600, so y stays and E becomes 100.
  do {
    plot4();
    const uint32_t t1 = P + kx;
    const uint32_t t2 = Q - ky;
    if (!less(2 * E + 2 * t1, t2)) stepY(t2);
    stepX(t1);
  } while (less(P, Q));
  // The steep part, with the roles exchanged: y drops at every step and x advances only when
  // needed. The row at py = 0 is still plotted before the loop ends at -1.
  do {
    plot4();
    const uint32_t t1 = P + kx;
    const uint32_t t2 = Q - ky;
    if (!less(t2, E + static_cast<uint32_t>(static_cast<int32_t>(t1) >> 1))) stepX(t1);
    stepY(t2);
  } while (py >= 0);
}

void Graphics::DrawLine(std::optional<Point> from, Point to, std::optional<int> colour,
                        LineShape shape, uint16_t style) {
  if (state_.mode == 0) rt_.trap.Raise(err::IllegalFunctionCall);
  int x1 = state_.penX, y1 = state_.penY;
  if (from) {
    x1 = ToPixel(rt_, from->x);
    y1 = ToPixel(rt_, from->y);
  }
  // Both ends are converted before the pen is moved, so an overflow is raised with the pen still
  // at its old place.
  int x2 = ToPixel(rt_, to.x);
  int y2 = ToPixel(rt_, to.y);
  state_.penX = static_cast<int16_t>(x2);
  state_.penY = static_cast<int16_t>(y2);
  const auto c = static_cast<uint8_t>(colour.value_or(state_.highestColour) & state_.highestColour);

  switch (shape) {
    case LineShape::Line:
      TraceLine(x1, y1, x2, y2, c, style);
      break;
    // The four sides are separate lines, so the style pattern starts afresh on each one.
    case LineShape::Box:
      TraceLine(x1, y1, x2, y1, c, style);
      TraceLine(x2, y1, x2, y2, c, style);
      TraceLine(x1, y2, x2, y2, c, style);
      TraceLine(x1, y1, x1, y2, c, style);
      break;
    // The style plays no part in a filled box.
    case LineShape::FilledBox: {
      if (x1 > x2) std::swap(x1, x2);
      if (y1 > y2) std::swap(y1, y2);
      // The rows come from the clipped left edge, the columns from the clipped top edge.
      int lx1 = x1, top = y1, lx2 = x1, bottom = y2;
      if (!ClipLine(state_.clip, lx1, top, lx2, bottom)) break;
      if (top > bottom) std::swap(top, bottom);
      int left = x1, ty1 = top, right = x2, ty2 = top;
      if (!ClipLine(state_.clip, left, ty1, right, ty2)) break;
      if (left > right) std::swap(left, right);
      host::Video::Surface surface = rt_.video().surface();
      for (int y = top; y <= bottom; ++y) surface.span(y, left, right, c);
      break;
    }
  }
}

void Graphics::TraceLine(int x1, int y1, int x2, int y2, uint8_t colour, uint16_t style) {
  if (!ClipLine(state_.clip, x1, y1, x2, y2)) return;
  // Drawing runs left to right whichever end was given first, so the style starts at the left end
  // of the clipped line. Equal x values are swapped too, so a vertical line runs from its second
  // end to its first.
  if (x1 >= x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int dx = x2 - x1;
  const int dy = std::abs(y2 - y1);
  const int ystep = y2 >= y1 ? 1 : -1;
  host::Video::Surface surface = rt_.video().surface();
  uint16_t pattern = style;
  auto plot = [&](int x, int y) {
    // The top bit decides the pixel and the pattern then rotates by one, repeating every 16
    // pixels: 0xFF00 draws 8 and skips 8.
    if (pattern & 0x8000) surface.set(x, y, colour);
    pattern = static_cast<uint16_t>((pattern << 1) | (pattern >> 15));
  };
  int x = x1, y = y1;
  plot(x, y);
  if (dx >= dy) {
    const int straight = 2 * dy, diagonal = 2 * (dy - dx);
    // The sign of d tells when y must step. From (0,0) to (5,2), d starts at -1 and runs through
    // 3, -3, 1, -5 and -1, which gives y = 0, 0, 1, 1, 2, 2.
    int d = 2 * dy - dx;
    for (int i = 0; i < dx; ++i) {
      if (d >= 0) {
        y += ystep;
        d += diagonal;
      } else {
        d += straight;
      }
      ++x;
      plot(x, y);
    }
  } else {
    // Steeper than 45 degrees: y moves at every step by ystep, and x can only grow because the
    // ends were ordered above.
    const int straight = 2 * dx, diagonal = 2 * (dx - dy);
    int d = 2 * dx - dy;
    for (int i = 0; i < dy; ++i) {
      if (d >= 0) {
        ++x;
        d += diagonal;
      } else {
        d += straight;
      }
      y += ystep;
      plot(x, y);
    }
  }
}

void Graphics::FloodFill(double x, double y, std::optional<int> paint, std::optional<int> border) {
  if (state_.mode == 0) rt_.trap.Raise(err::IllegalFunctionCall);
  const int16_t sx = ToPixel(rt_, x);
  const int16_t sy = ToPixel(rt_, y);
  state_.penX = sx;
  state_.penY = sy;
  // Paint and border each default to the console's foreground, not to the highest colour as for
  // lines and circles.
  const int foreground = rt_.console.state().foreground;
  const auto p = static_cast<uint8_t>(paint.value_or(foreground) & state_.highestColour);
  const auto b = static_cast<uint8_t>(border.value_or(foreground) & state_.highestColour);
  FillRegion(sx, sy, p, b);
}

void Graphics::FillRegion(int x, int y, uint8_t paint, uint8_t border) {
  const ClipRect clip = state_.clip;
  if (!Inside(clip, x, y)) return;
  struct Seed {
    int x, y;
  };
  // Overflow is only noted during the fill, so the runs already pending are still painted. The
  // error is raised after the block below has ended the surface's lifetime.
  bool overflowed = false;
  {
    host::Video::Surface surface = rt_.video().surface();
    if (surface.get(x, y) == border) return;
    std::vector<Seed> pending;
    pending.reserve(pendingRunLimit_);
    // Starts a pending run at every stretch of row y within [from, to] that is neither
    // border nor paint; a run that does not fit drops the rest of the row's scan.
    auto scanRow = [&](int row, int from, int to) {
      if (row < clip.top || row > clip.bottom) return;
      int sx = from;
      while (sx <= to) {
        const uint8_t colour = surface.get(sx, row);
        if (colour == border || colour == paint) {
          ++sx;
          continue;
        }
        if (pending.size() >= pendingRunLimit_) {
          overflowed = true;
          return;
        }
        // The leftmost pixel is enough to stand for the stretch, since the run is widened both
        // ways when it is taken off the list.
        pending.push_back({sx, row});
        while (sx <= to && surface.get(sx, row) != border && surface.get(sx, row) != paint) ++sx;
      }
    };
    pending.push_back({x, y});
    while (!pending.empty()) {
      const Seed seed = pending.back();
      pending.pop_back();
      // When paint and border are the same colour, another run may have painted this pixel since
      // it was queued, and it then counts as border.
      if (surface.get(seed.x, seed.y) == border) continue;
      int left = seed.x, right = seed.x;
      while (left > clip.left && surface.get(left - 1, seed.y) != border) --left;
      while (right < clip.right && surface.get(right + 1, seed.y) != border) ++right;
      // Painting comes before the neighbouring rows are scanned. scanRow passes over painted
      // pixels, which keeps the fill from going back and forth between rows for ever.
      surface.span(seed.y, left, right, paint);
      scanRow(seed.y - 1, left, right);
      scanRow(seed.y + 1, left, right);
    }
  }
  if (overflowed) rt_.trap.Raise(err::OutOfMemory);
}

// Only the low 16 bits are kept, with no overflow raised as in ToPixel: 40000 becomes -25536.
void Graphics::MovePen(int x, int y) {
  state_.penX = static_cast<int16_t>(x);
  state_.penY = static_cast<int16_t>(y);
}

void Graphics::CentrePen() {
  host::Video& video = rt_.video();
  MovePen(video.width() / 2, video.height() / 2);
}

}  // namespace rt
