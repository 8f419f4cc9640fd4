/*
 * Follows a mouse drag over the text cells and yields the selected text or shows it inverted. Both
 * ends are kept as the drag gave them and ordered only when read, through the index row * kCols +
 * col, so dragging backwards selects the same cells as dragging forwards. A drag begins with
 * start, since extend does nothing while no selection is active.
 */
#include "frontends/window/selection.h"

#include <algorithm>

#include "host/cp437.h"
#include "host/utf8.h"

namespace win {
namespace {

constexpr int kCols = host::kTextCols;
constexpr int kRows = host::kTextRows;

int Index(CellPos p) {
  return p.row * kCols + p.col;
}

// The character a cell shows, as the screen's text.
char32_t CellChar(const host::Frame& frame, std::size_t i) {
  uint8_t ch = ' ';
  if (frame.mode == 0) {
    ch = frame.cells[i].ch;
  } else if (frame.glyphs[i].hasText && !frame.glyphs[i].drawn) {
    ch = frame.glyphs[i].ch;
  }
  // NUL and 255 show as blanks on the PC.
  if (ch == 0 || ch == 255) return U' ';
  return host::Cp437ToUnicode(ch);
}

}  // namespace

std::optional<CellPos> CellAtPoint(int x, int y, const Area& area) {
  if (area.width <= 0 || area.height <= 0 || x < area.x || y < area.y || x >= area.x + area.width ||
      y >= area.y + area.height) {
    return std::nullopt;
  }
  // With an area 800 wide, an offset of 15 gives column 15 * 80 / 800 = 1. The bounds check above
  // keeps the offset below the width, so the column stays below kCols.
  const long col = static_cast<long>(x - area.x) * kCols / area.width;
  const long row = static_cast<long>(y - area.y) * kRows / area.height;
  return CellPos{static_cast<int>(row), static_cast<int>(col)};
}

void Selection::start(CellPos at) {
  active_ = true;
  anchor_ = end_ = at;
}

bool Selection::extend(CellPos to) {
  if (!active_ || to == end_) return false;
  end_ = to;
  return true;
}

int Selection::first() const {
  return std::min(Index(anchor_), Index(end_));
}

int Selection::last() const {
  return std::max(Index(anchor_), Index(end_));
}

bool Selection::contains(int row, int col) const {
  const int i = row * kCols + col;
  return active_ && i >= first() && i <= last();
}

std::string Selection::text(const host::Frame& frame) const {
  std::string out;
  if (!active_) return out;
  const int from = first(), to = last();
  for (int row = from / kCols; row <= to / kCols; ++row) {
    // Cells 85 to 170 take columns 5 to 79 of row 1 and 0 to 10 of row 2; rows between are taken
    // whole.
    const int c0 = row == from / kCols ? from % kCols : 0;
    const int c1 = row == to / kCols ? to % kCols : kCols - 1;
    std::u32string line;
    for (int col = c0; col <= c1; ++col) {
      line += CellChar(frame, static_cast<std::size_t>(row) * kCols + col);
    }
    while (!line.empty() && line.back() == U' ') line.pop_back();
    for (char32_t c : line) host::utf8::Append(out, c);
    if (row != to / kCols) out += '\n';
  }
  return out;
}

void ShowSelection(const Selection& selection, int width, int rowHeight, uint32_t* pixels) {
  if (selection.empty()) return;
  const int cellWidth = width / kCols;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      if (!selection.contains(row, col)) continue;
      for (int y = row * rowHeight; y < (row + 1) * rowHeight; ++y) {
        uint32_t* p = pixels + static_cast<std::size_t>(y) * width + col * cellWidth;
        // Only the colour bits flip and alpha stays. A second call with the same selection on the
        // same pixels would undo the first.
        for (int x = 0; x < cellWidth; ++x) p[x] ^= 0x00FFFFFF;
      }
    }
  }
}

}  // namespace win
