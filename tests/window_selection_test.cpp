/*
 * Checks a selection of screen cells from the drag to its use: the text it yields, the cells it
 * covers, the cell under a window point and the reversed colours that show it. A selection is made
 * by start and then extend, and needs a frame only when text() reads the characters. Positions are
 * row first, then column, on a screen of 25 rows by 80 columns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/window/picture.h"
#include "frontends/window/selection.h"
#include "host/video.h"

namespace {

using win::CellPos;
using win::Selection;

// Rows are given by number and written from column 0 in code page 437 bytes; rows not listed read
// as blanks.
host::Frame TextScreen(const std::vector<std::pair<int, std::string>>& rows) {
  host::Video video;
  video.setMode(0);
  for (const auto& [row, text] : rows) video.setCells(row, 0, text, 0x07);
  return video.frame(true);
}

// Both end cells belong to the selection, and `to` may come before `from`.
Selection Dragged(CellPos from, CellPos to) {
  Selection s;
  s.start(from);
  s.extend(to);
  return s;
}

TEST(Selection, TextCellByCellInReadingOrder) {
  const host::Frame frame = TextScreen({{2, "  1. MAKE/CHANGE DIRECTORY  "},
                                        {3, "  2. VIEW OTHER DIRECTORIES"},
                                        {4, "caf\x82 \xB0\xDB box \xC4\xB3"},
                                        {24, std::string(80, 'Z')}});
  struct Case {
    const char* name;
    CellPos from, to;
    std::string text;
  };
  // Text from {2, 17} to {3, 8} runs to the end of row 2, loses the blanks there, and goes on from
  // column 0 of row 3, whose leading blanks stay. Line ends stand only between rows, so two blank
  // rows give a single one.
  const std::vector<Case> cases = {
      {"within a row", {2, 5}, {2, 8}, "MAKE"},
      {"dragged backwards", {2, 8}, {2, 5}, "MAKE"},
      {"one cell", {2, 2}, {2, 2}, "1"},
      {"across rows, trailing blanks dropped", {2, 17}, {3, 8}, "DIRECTORY\n  2. VIEW"},
      {"a row of blanks is an empty line", {0, 0}, {1, 79}, "\n"},
      {"code page 437 as UTF-8",
       {4, 0},
       {4, 14},
       "caf\xC3\xA9 \xE2\x96\x91\xE2\x96\x88 box \xE2\x94\x80\xE2\x94\x82"},
      {"the last cell of the screen", {24, 78}, {24, 79}, "ZZ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Dragged(c.from, c.to).text(frame), c.text) << c.name;
  }
  EXPECT_EQ(Selection().text(frame), "");
}

TEST(Selection, GraphicsModesGiveTheirTextAndBlanksForDrawing) {
  host::Video video;
  video.setMode(9);
  video.drawGlyph(1, 0, 'A', 15, 0);
  video.drawGlyph(1, 1, 'B', 15, 0);
  video.drawGlyph(1, 3, 'C', 15, 0);
  // x 26, y 17 lies inside the cell at row 1, column 3. That cell now reads as a blank, and with
  // the blank before it is dropped from the end of the line.
  video.setPixel(3 * 8 + 2, 14 + 3, 4);  // drawing over C: no longer its text
  EXPECT_EQ(Dragged({1, 0}, {1, 5}).text(video.frame(true)), "AB");
}

TEST(Selection, ContainsTheCellsBetweenItsEnds) {
  // Row 3 from column 78 on, all of row 4, and row 5 up to column 1: reading order, not a
  // rectangle.
  const Selection s = Dragged({3, 78}, {5, 1});
  EXPECT_FALSE(s.contains(3, 77));
  EXPECT_TRUE(s.contains(3, 78));
  EXPECT_TRUE(s.contains(4, 0));
  EXPECT_TRUE(s.contains(4, 79));
  EXPECT_TRUE(s.contains(5, 1));
  EXPECT_FALSE(s.contains(5, 2));
  Selection cleared = s;
  cleared.clear();
  EXPECT_TRUE(cleared.empty());
  EXPECT_FALSE(cleared.contains(4, 0));
}

TEST(Selection, PointsMapToCellsOfThePictureShown) {
  const win::Area area{40, 10, 1280, 700};  // 16 x 28 output pixels a cell
  EXPECT_EQ(win::CellAtPoint(40, 10, area), (CellPos{0, 0}));
  // The last output pixel of its cell, x 135 and y 93; one further right or down would be the next
  // cell.
  EXPECT_EQ(win::CellAtPoint(40 + 16 * 5 + 15, 10 + 28 * 2 + 27, area), (CellPos{2, 5}));
  EXPECT_EQ(win::CellAtPoint(40 + 1279, 10 + 699, area), (CellPos{24, 79}));
  EXPECT_EQ(win::CellAtPoint(39, 10, area), std::nullopt);  // the border
  // The right and bottom edges are exclusive: x 1319 is still column 79, x 1320 is border.
  EXPECT_EQ(win::CellAtPoint(40 + 1280, 10, area), std::nullopt);
  EXPECT_EQ(win::CellAtPoint(50, 10 + 700, area), std::nullopt);
}

TEST(Selection, ShownReversedOnItsCellsOnly) {
  const int width = 640, rowHeight = 14;
  std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * 350, 0xFF0000AA);
  // Neighbours in reading order, but at opposite edges of the screen.
  const Selection s = Dragged({1, 79}, {2, 0});
  win::ShowSelection(s, width, rowHeight, pixels.data());
  auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; };
  // Reversing flips the colour bits and keeps alpha: 0x0000AA becomes 0xFFFF55 under the same
  // 0xFF.
  EXPECT_EQ(at(79 * 8, 14), 0xFFFFFF55u);
  EXPECT_EQ(at(639, 27), 0xFFFFFF55u);
  EXPECT_EQ(at(7, 28 + 13), 0xFFFFFF55u);
  EXPECT_EQ(at(8, 28), 0xFF0000AAu);
  EXPECT_EQ(at(78 * 8 + 7, 14), 0xFF0000AAu);
  EXPECT_EQ(at(0, 13), 0xFF0000AAu);
}

}  // namespace
