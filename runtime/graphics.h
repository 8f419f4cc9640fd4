#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/video.h"

namespace rt {

class Runtime;

struct ClipRect {
  int left = 0, top = 0, right = 0, bottom = 0;  // bounds included
};

struct GraphicsState {
  int mode = 0;
  int highestColour = 15;
  ClipRect clip;
  int16_t penX = 0;
  int16_t penY = 0;
  float aspect = 0;
  float inverseAspect = 0;
};

enum class LineShape { Line, Box, FilledBox };

struct Point {
  double x = 0, y = 0;
};

// Display modes and the drawing operations. Palette and border live in the video model.
class Graphics {
 public:
  explicit Graphics(Runtime& rt) : rt_(rt) {}

  void SetDisplayMode(int mode);
  // The display as the program found it, kept when it starts and given back when it ends:
  // the mode (the console's cursor goes to the top left when that changes), the cursor's
  // shape and whether it shows, and the palette where the adapter has one.
  void KeepStartingDisplay();
  void GiveDisplayBack();
  void DrawCircle(double x, double y, double radius, std::optional<int> colour = std::nullopt);
  void DrawLine(std::optional<Point> from, Point to, std::optional<int> colour = std::nullopt,
                LineShape shape = LineShape::Line, uint16_t style = 0xFFFF);
  void FloodFill(double x, double y, std::optional<int> paint = std::nullopt,
                 std::optional<int> border = std::nullopt);

  // Rule shared with the macro language: a solid or styled line between two integer points,
  // clipped, both ends drawn.
  void TraceLine(int x1, int y1, int x2, int y2, uint8_t colour, uint16_t style = 0xFFFF);
  // The fill of FloodFill at integer colours already reduced; raises 7 on overflow.
  void FillRegion(int x, int y, uint8_t paint, uint8_t border);

  // The last point drawn, where relative coordinates start.
  void MovePen(int x, int y);
  void CentrePen();  // the middle of the screen, as a new mode or a cleared screen has it

  const GraphicsState& state() const { return state_; }

  // The length of the fill's pending-run list (tests shorten it to reach the overflow).
  static constexpr std::size_t kPendingRuns = 256;
  void setPendingRunLimit(std::size_t runs) { pendingRunLimit_ = runs; }

 private:
  Runtime& rt_;
  GraphicsState state_;
  int startMode_ = 0;
  host::CursorState startCursor_;
  std::size_t pendingRunLimit_ = kPendingRuns;
};

}  // namespace rt
