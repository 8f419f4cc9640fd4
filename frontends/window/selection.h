#pragma once
#include <optional>
#include <string>

#include "frontends/window/picture.h"
#include "host/video.h"

namespace win {

// A text cell of the 80x25 screen (0-based).
struct CellPos {
  int row = 0;
  int col = 0;
  friend constexpr bool operator==(CellPos, CellPos) = default;
};

// The cell under output pixel (x, y) when the picture is shown in `area`; nullopt outside
// the picture.
std::optional<CellPos> CellAtPoint(int x, int y, const Area& area);

// Screen text selected with the mouse, as terminals select it: cell by cell in reading order
// from the cell the drag started on to the cell it is on now, both included.
class Selection {
 public:
  void start(CellPos at);
  // The drag moved onto `to`; true when that changed the cells selected.
  bool extend(CellPos to);
  void clear() { active_ = false; }
  bool empty() const { return !active_; }
  bool contains(int row, int col) const;

  // The selected text of `frame` as UTF-8: the characters of text mode, the text written in a
  // graphics mode (a drawn cell is a blank), each row's trailing blanks left out and rows
  // ended by a line feed.
  std::string text(const host::Frame& frame) const;

 private:
  int first() const;  // cell indices, first <= last
  int last() const;

  bool active_ = false;
  CellPos anchor_;
  CellPos end_;
};

// The picture with the selected cells shown in reverse (each colour inverted).
void ShowSelection(const Selection& selection, int width, int rowHeight, uint32_t* pixels);

}  // namespace win
