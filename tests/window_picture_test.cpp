// The window's picture: the same pixels as the headless machine's PNG, redrawn row by row as
// the video model marks them, with the cursor and blinking a live display adds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frontends/headless/screen.h"
#include "frontends/window/picture.h"

namespace {

using win::BlinkPhase;
using win::Picture;

// The first flag is the cursor's phase, the second that of blinking text. The headless picture has
// no cursor and shows blinking text lit, so a frame without a visible cursor must match it when
// painted with both on.
constexpr BlinkPhase kAllOn{true, true};
constexpr BlinkPhase kAllOff{false, false};

// Packs a colour as the picture stores it, alpha on top and always opaque: r 0, g 0, b 0xAA gives
// 0xFF0000AA.
uint32_t Argb(host::Rgb c) {
  return 0xFF000000u | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

// The first pixel where the picture differs from the headless picture of `frame`, as text.
std::string Difference(const Picture& picture, const host::Frame& frame) {
  const host::Image image = host::RenderImage(frame);
  // Sizes are compared before any pixel, since the loops below run over the headless image's width
  // and height and use the same coordinates to read the picture.
  if (image.width != picture.width() || image.height != picture.height()) {
    return "size " + std::to_string(picture.width()) + "x" + std::to_string(picture.height()) +
           " instead of " + std::to_string(image.width) + "x" + std::to_string(image.height);
  }
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (picture.pixel(x, y) != Argb(image.at(x, y))) {
        return "pixel " + std::to_string(x) + "," + std::to_string(y);
      }
    }
  }
  // Empty means equal. Callers compare the result with "" so that a failure prints the size or the
  // first differing pixel, searched row by row from the top left.
  return "";
}

void Text(host::Video& video, int row, int col, const std::string& text, uint8_t attr) {
  video.setCells(row, col, text, attr);
}

// The name goes into the failure trace. `draw` gets a display with no mode set by the test, so
// each entry calls setMode itself before it draws.
struct Screen {
  const char* name;
  std::function<void(host::Video&)> draw;
};

// Screens of each mode, each drawn on a fresh display.
const std::vector<Screen> kScreens = {
    {"mode 0, text in several attributes",
     [](host::Video& v) {
       v.setMode(0);
       v.fillText(host::Cell{' ', 0x17});
       Text(v, 0, 0, "FIRST NOTICE", 0x17);
       Text(v, 12, 70, "\xC9\xCD\xBB box", 0x4E);
       Text(v, 24, 75, "END\xDB\xB1", 0x70);
     }},
    {"mode 0, blinking attribute shown in its on phase",
     [](host::Video& v) {
       v.setMode(0);
       Text(v, 3, 3, "BLINK", 0x8F);
     }},
    {"mode 2, glyphs and pixels",
     [](host::Video& v) {
       v.setMode(2);
       v.drawGlyph(0, 0, 'A', 1, 0);
       v.fillSpan(100, 10, 630, 1);
       v.setPixel(639, 199, 7);  // only colour 1 shows: white
     }},
    {"mode 9, palette, border and drawing",
     [](host::Video& v) {
       v.setMode(9);
       v.setPaletteRegister(0, 1);
       v.setBorder(1);
       for (int c = 0; c < 16; ++c) v.fillSpan(20 * c, 0, 639, static_cast<uint8_t>(c));
       v.drawGlyph(24, 79, 'Z', 15, 0);
       v.complementCell(10, 10, 15);
     }},
};

TEST(WindowPicture, EachModeMatchesTheHeadlessPicture) {
  for (const Screen& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    host::Video video(host::Adapter::Vga);
    screen.draw(video);
    const host::Frame frame = video.frame(true);
    Picture picture;
    // paint gives the span of rows it painted, or nothing when it painted none. A picture that has
    // painted nothing before must paint here, or there would be nothing to compare.
    ASSERT_TRUE(picture.paint(frame, kAllOn));
    EXPECT_EQ(Difference(picture, frame), "");
  }
}

TEST(WindowPicture, LaterChangesRepaintOnlyTheirRowsAndStillMatch) {
  struct Change {
    const char* name;
    int mode;
    std::function<void(host::Video&)> change;
    // Text rows, both ends included. In mode 9 a row is 14 scan lines high, so the pixel at x 5, y
    // 30 belongs to row 30 / 14 = 2.
    int firstRow, lastRow;
  };
  const std::vector<Change> changes = {
      {"one text cell", 0,
       [](host::Video& v) {
         v.setCell(7, 40, {'X', 0x1F});
       },
       7, 7},
      {"a scroll of the text window", 0,
       [](host::Video& v) {
         v.scrollText(0, 23, host::Cell{' ', 7});
       },
       0, 23},
      {"one pixel in mode 9", 9, [](host::Video& v) { v.setPixel(5, 30, 4); }, 2, 2},
      {"a glyph in mode 2", 2, [](host::Video& v) { v.drawGlyph(24, 0, 'Q', 1, 0); }, 24, 24},
      {"the palette: everything", 9, [](host::Video& v) { v.setPaletteRegister(0, 4); }, 0, 24},
      {"another mode: everything", 0, [](host::Video& v) { v.setMode(9); }, 0, 24},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    host::Video video(host::Adapter::Vga);
    video.setMode(c.mode);
    for (int row = 0; row < host::kTextRows; ++row) {
      if (c.mode == 0) Text(video, row, 0, "ROW " + std::to_string(row), 0x07);
      // The graphics modes need something on every row too, or a row wrongly left alone or cleared
      // could still match. Colour 1 shows in mode 2 as well as in mode 9, and the letters run from
      // A on row 0 to Y on row 24.
      if (c.mode != 0) video.drawGlyph(row, 1, static_cast<uint8_t>('A' + row), 1, 0);
    }
    Picture picture;
    // This first paint uses up the marks left by setMode and the drawing above. Without it the
    // span below would cover the set-up as well as the one change.
    picture.paint(video.frame(true), kAllOn);
    c.change(video);
    const host::Frame frame = video.frame(true);
    const std::optional<win::RowSpan> span = picture.paint(frame, kAllOn);
    ASSERT_TRUE(span);
    EXPECT_EQ(span->first, c.firstRow);
    EXPECT_EQ(span->last, c.lastRow);
    // The span alone would not show that a changed row was left out, so the whole picture,
    // repainted rows and kept ones alike, is compared again.
    EXPECT_EQ(Difference(picture, frame), "");
    // Nothing new: nothing painted.
    EXPECT_FALSE(picture.paint(video.frame(true), kAllOn));
  }
}

TEST(WindowPicture, Mode0CursorShowsInItsCellOnlyInTheOnPhase) {
  host::Video video(host::Adapter::Vga);
  video.setMode(0);
  Text(video, 5, 0, "PROMPT", 0x1E);
  video.setCursorPosition(5, 3);
  video.setCursorVisible(true);
  // Not const: the same frame is painted a second time below, after its marks are cleared by hand.
  host::Frame frame = video.frame(true);
  Picture picture;
  picture.paint(frame, kAllOn);
  EXPECT_TRUE(picture.blinks());
  // The headless picture leaves the cursor out, so it serves as the reference for every pixel
  // outside the cursor.
  const host::Image plain = host::RenderImage(frame);
  // Scan lines 12 and 13 of the cell (the colour adapter's shape 6-7 moved to the bottom of
  // the 14-line cell) in the cell's foreground colour, yellow; nothing else changed.
  const uint32_t yellow = Argb(host::TextColour(14));
  // Counted instead of checked one by one, so that a picture wrong everywhere gives one failure
  // and not one for each pixel.
  int changed = 0;
  for (int y = 0; y < plain.height; ++y) {
    for (int x = 0; x < plain.width; ++x) {
      const bool cursor = x >= 24 && x < 32 && (y == 5 * 14 + 12 || y == 5 * 14 + 13);
      if (cursor) {
        EXPECT_EQ(picture.pixel(x, y), yellow) << x << "," << y;
      } else if (picture.pixel(x, y) != Argb(plain.at(x, y))) {
        ++changed;
      }
    }
  }
  EXPECT_EQ(changed, 0);
  // The off phase repaints just that row and shows the cell without the cursor.
  frame.dirtyRows.reset();
  // The frame still carries the marks of its first painting. With both cleared, only the change of
  // phase can cause a repaint, which is what the span of one row proves.
  frame.full = false;
  const std::optional<win::RowSpan> span = picture.paint(frame, BlinkPhase{false, true});
  ASSERT_TRUE(span);
  EXPECT_EQ(span->first, 5);
  EXPECT_EQ(span->last, 5);
  EXPECT_EQ(Difference(picture, frame), "");
  // Moved to another row: both rows are painted again.
  video.setCursorPosition(9, 0);
  const std::optional<win::RowSpan> moved = picture.paint(video.frame(true), kAllOn);
  ASSERT_TRUE(moved);
  // The span is a single range, so rows 6 to 8 fall inside it although nothing on them changed.
  EXPECT_EQ(moved->first, 5);
  EXPECT_EQ(moved->last, 9);
}

TEST(WindowPicture, BlinkingTextHidesItsForegroundInTheOffPhase) {
  host::Video video(host::Adapter::Vga);
  video.setMode(0);
  Text(video, 2, 0, "STEADY", 0x1F);
  // 0x9F is the blink bit 0x80, background 1 and foreground 15. In the off phase the whole cell
  // must therefore take text colour 1.
  Text(video, 4, 0, "BLINK", 0x9F);  // white on blue, blinking
  host::Frame frame = video.frame(true);
  Picture picture;
  picture.paint(frame, kAllOn);
  EXPECT_TRUE(picture.blinks());
  frame.dirtyRows.reset();
  frame.full = false;
  const std::optional<win::RowSpan> span = picture.paint(frame, BlinkPhase{true, false});
  ASSERT_TRUE(span);
  EXPECT_EQ(span->first, 4);
  EXPECT_EQ(span->last, 4);
  const uint32_t blue = Argb(host::TextColour(1));
  for (int y = 4 * 14; y < 5 * 14; ++y) {
    for (int x = 0; x < 5 * 8; ++x) EXPECT_EQ(picture.pixel(x, y), blue) << x << "," << y;
  }
  // The steady row still shows its letters.
  const host::Image plain = host::RenderImage(frame);
  for (int y = 2 * 14; y < 3 * 14; ++y) {
    for (int x = 0; x < 6 * 8; ++x) EXPECT_EQ(picture.pixel(x, y), Argb(plain.at(x, y)));
  }
}

TEST(WindowPicture, NothingBlinksInGraphicsModesOrWithoutCursorAndBlinkBit) {
  for (int mode : {0, 2, 9}) {
    host::Video video(host::Adapter::Vga);
    video.setMode(mode);
    // Mode 0 is left without a visible cursor here, since with one blinks() would be true, as the
    // cursor test shows.
    if (mode != 0) video.setCursorVisible(true);  // the graphics modes draw no cursor
    Picture picture;
    picture.paint(video.frame(true), kAllOn);
    EXPECT_FALSE(picture.blinks()) << "mode " << mode;
    // The phase goes from on to off between the two paints. Where nothing blinks, that alone must
    // not cause a repaint.
    EXPECT_FALSE(picture.paint(video.frame(true), kAllOff)) << "mode " << mode;
  }
}

TEST(WindowPicture, BorderIsTheBorderRegisterOutsideMode2) {
  host::Video video(host::Adapter::Vga);
  video.setMode(9);
  video.setBorder(1);
  Picture picture;
  picture.paint(video.frame(true), kAllOn);
  EXPECT_EQ(picture.border(), Argb(host::EgaColour(1)));
  // setBorder is not called again, and the same picture is used: mode 2 must give opaque black and
  // not keep colour 1 from the paint before.
  video.setMode(2);
  picture.paint(video.frame(true), kAllOn);
  EXPECT_EQ(picture.border(), 0xFF000000u);
}

TEST(WindowPicture, BlinkClocksFollowTheRefresh) {
  using std::chrono::microseconds;
  struct Case {
    long long frames;
    BlinkPhase phase;
  };
  // The cursor changes every 8 refreshes, blinking text every 16.
  for (const Case& c : std::vector<Case>{{0, {true, true}},
                                         {7, {true, true}},
                                         {8, {false, true}},
                                         {16, {true, false}},
                                         {24, {false, false}},
                                         {32, {true, true}}}) {
    // One microsecond past the start of the refresh keeps the time clear of the boundary. At
    // refresh 24 the cursor is in its fourth period of 8 and the text in its second of 16, so both
    // are off.
    const auto at = microseconds(c.frames * win::kRefreshPeriod.count() + 1);
    EXPECT_EQ(win::PhaseAt(at), c.phase) << c.frames;
  }
  const auto justBefore = microseconds(8 * win::kRefreshPeriod.count() - 10);
  EXPECT_EQ(win::UntilNextPhase(justBefore), microseconds(10));
  // Exactly on a change the wait is a whole period of 8 refreshes, not zero.
  EXPECT_EQ(win::UntilNextPhase(microseconds(0)), 8 * win::kRefreshPeriod);
}

TEST(WindowPicture, CursorShapesInTheTallCell) {
  struct Case {
    uint8_t start, end;
    std::pair<int, int> lines;
  };
  for (const Case& c : std::vector<Case>{{6, 7, {12, 13}},    // the colour adapter's underline
                                         {0, 7, {0, 13}},     // its block
                                         {11, 12, {11, 12}},  // a 14-line shape as it stands
                                         {4, 7, {10, 13}},
                                         {0, 20, {0, 13}}}) {
    host::CursorState cursor;
    cursor.startLine = c.start;
    cursor.endLine = c.end;
    EXPECT_EQ(win::CursorLines(cursor), c.lines) << int(c.start) << "-" << int(c.end);
  }
}

TEST(WindowPicture, AreaKeepsTheShapeAndCentres) {
  struct Case {
    // A scale of 1 or more is the number of output pixels for each picture pixel; 0 fits the
    // largest 4:3 area whatever the picture's own size. In 1000 x 600 that is 600 * 4 / 3 = 800
    // wide, with (1000 - 800) / 2 = 100 left at each side. Odd remainders round down: (350 - 175)
    // / 2 gives 87. An empty window gives an empty area.
    int outW, outH, picW, picH, scale;
    win::Area area;
  };
  for (const Case& c : std::vector<Case>{
           {640, 350, 640, 350, 1, {0, 0, 640, 350}},     // exact square pixels
           {1280, 700, 640, 350, 2, {0, 0, 1280, 700}},   // two by two
           {800, 500, 640, 200, 1, {80, 150, 640, 200}},  // bigger window: border around
           {320, 350, 640, 350, 1, {0, 87, 320, 175}},    // too small: shrunk, same shape
           {800, 600, 640, 350, 0, {0, 0, 800, 600}},     // 4:3
           {1000, 600, 640, 200, 0, {100, 0, 800, 600}},  // 4:3 in a wide window
           {800, 900, 640, 350, 0, {0, 150, 800, 600}},   // 4:3 in a tall window
           {0, 0, 640, 350, 0, {0, 0, 0, 0}},
       }) {
    EXPECT_EQ(win::PictureArea(c.outW, c.outH, c.picW, c.picH, c.scale), c.area)
        << c.outW << "x" << c.outH << " scale " << c.scale;
  }
}

}  // namespace
