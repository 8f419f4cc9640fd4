#include "frontends/terminal/answers.h"

#include <algorithm>

namespace term {

WindowSize WindowSizeOf(unsigned rows, unsigned cols, unsigned xpixel, unsigned ypixel) {
  // A cell is at least a pixel: more rows or columns than a screen has pixels is no window.
  constexpr auto kMax = static_cast<unsigned>(kMaxScreenPx);
  WindowSize size;
  if (rows == 0 || cols == 0 || rows > kMax || cols > kMax) return size;
  size.rows = static_cast<int>(rows);
  size.cols = static_cast<int>(cols);
  if (xpixel == 0 || ypixel == 0 || xpixel > kMax || ypixel > kMax) return size;
  const int width = static_cast<int>(xpixel / cols);
  const int height = static_cast<int>(ypixel / rows);
  if (PlausibleCell(width, height)) {
    size.cellWidthPx = width;
    size.cellHeightPx = height;
  }
  return size;
}

bool StartupAnswers::take(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::DeviceAttributes:
      complete_ = true;
      if (std::find(e.params.begin(), e.params.end(), 4) != e.params.end()) {
        caps_.pixels = TermCaps::Pixels::Sixel;
      }
      return true;
    case InputEvent::Kind::KittyGraphics:
      kitty_ = e.ok;
      return true;
    case InputEvent::Kind::ModeReport:
      if (e.params.size() == 2 && e.params[0] == 2026 && (e.params[1] == 1 || e.params[1] == 2)) {
        caps_.syncOutput = true;
      }
      return true;
    case InputEvent::Kind::CellSize:
      // The window's own pixel size, when it told one, comes first.
      if (caps_.cellHeightPx == 0 && e.params.size() == 2 &&
          PlausibleCell(e.params[1], e.params[0])) {
        caps_.cellHeightPx = e.params[0];
        caps_.cellWidthPx = e.params[1];
      }
      return true;
    default:
      return false;
  }
}

TermCaps StartupAnswers::caps() const {
  TermCaps caps = caps_;
  // Through tmux the answer says only what the terminal outside can do: tmux would neither
  // place nor keep a picture sent past it, so the screen is drawn in blocks there.
  if (kitty_ && !caps.passthrough) caps.pixels = TermCaps::Pixels::Kitty;
  return caps;
}

}  // namespace term
