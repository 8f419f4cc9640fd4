/*
 * Checks what the terminal frontend writes by reading it back. Many tests draw on a host::Video,
 * pass its frame to a Renderer, feed the bytes to a TerminalScreen and compare that screen with
 * the video. A Renderer writes the difference from what it wrote before, so its output must go to
 * the same screen in order until a resize, and an empty string means nothing changed. Other tests
 * look at parts on their own: block characters for drawn pixels, the console font's map, and the
 * sixel and Kitty pictures, which small decoders here unpack again.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "frontends/terminal/console_font.h"
#include "frontends/terminal/pixels.h"
#include "frontends/terminal/render.h"
#include "host/cp437.h"
#include "host/video.h"
#include "tests/support/terminal_screen.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using host::Rgb;
using term::Renderer;
using term::TermCaps;
using testsupport::TerminalScreen;

TermCaps Caps(TermCaps::Colour colour) {
  TermCaps caps;
  caps.colour = colour;
  return caps;
}

// Fills mode 0 with text that differs in every row and column, in varied attributes.
void FillText(host::Video& video) {
  for (int r = 0; r < host::kTextRows; ++r) {
    for (int c = 0; c < host::kTextCols; ++c) {
      // Row 1, column 2 gets 'D' and attribute 9. Going one row down moves the letter on by one
      // and the attribute by 7, so a row drawn in the wrong place is noticed. The mask clears bit
      // 7, which would make the cell blink.
      video.setCell(r, c,
                    host::Cell{static_cast<uint8_t>('A' + (r + c) % 26),
                               static_cast<uint8_t>((r * 7 + c) & 0x7F)});
    }
  }
}

// The terminal shows video rows `top`.. on its rows 0..: characters and both colours.
void ExpectShows(const TerminalScreen& screen, host::Video& video, int rows, int top = 0) {
  for (int tr = 0; tr < rows; ++tr) {
    for (int c = 0; c < host::kTextCols; ++c) {
      const host::Cell v = video.cell(tr + top, c);
      const TerminalScreen::Cell& t = screen.at(tr, c);
      ASSERT_EQ(t.ch, host::Cp437ToUnicode(v.ch)) << "row " << tr << " col " << c;
      ASSERT_EQ(t.fg, host::TextColour(v.attr & 15)) << "row " << tr << " col " << c;
      // Bits 0 to 3 of the attribute are the foreground, 4 to 6 the background and 7 the blink:
      // 0x9E is blinking colour 14 on colour 1.
      ASSERT_EQ(t.bg, host::TextColour((v.attr >> 4) & 7)) << "row " << tr << " col " << c;
      ASSERT_EQ(t.blink, (v.attr & 0x80) != 0) << "row " << tr << " col " << c;
    }
  }
}

// Gives just the bytes of this frame. The renderer remembers what it has sent, so bytes that
// aren't fed to the screen are missing there from then on.
std::string Render(Renderer& r, host::Video& video) {
  std::string out;
  r.render(video.frame(true), out);
  return out;
}

TEST(Renderer, TextModeInBothColourModelsMatchesTheVideo) {
  for (auto colour : {TermCaps::Colour::TrueColour, TermCaps::Colour::Ansi16}) {
    host::Video video;
    FillText(video);
    video.setCell(3, 4, host::Cell{0xC9, 0x9E});  // a box corner, blinking yellow on blue
    video.setCell(3, 5, host::Cell{0x01, 0x07});  // a smiley
    Renderer r(Caps(colour));
    TerminalScreen screen(25, 80);
    screen.feed(Render(r, video));
    ExpectShows(screen, video, 25);
    // Spelled out because ExpectShows takes the wanted character from Cp437ToUnicode, and a
    // mistake in that table could otherwise go unnoticed on both sides.
    EXPECT_EQ(screen.at(3, 4).ch, U'\u2554');
    EXPECT_EQ(screen.at(3, 5).ch, U'\u263A');
  }
}

TEST(Renderer, WritesOnlyWhatChanged) {
  host::Video video;
  FillText(video);
  Renderer r(Caps(TermCaps::Colour::TrueColour));
  TerminalScreen screen(25, 80);
  const std::string first = Render(r, video);
  screen.feed(first);

  EXPECT_EQ(Render(r, video), "") << "an unchanged frame writes nothing";

  video.setCell(10, 40, host::Cell{'#', 0x1F});
  video.setCell(10, 42, host::Cell{'$', 0x1F});
  const std::string small = Render(r, video);
  screen.feed(small);
  ExpectShows(screen, video, 25);
  EXPECT_LT(small.size(), 80u) << small;
}

TEST(Renderer, ScrollsUseTheScrollRegionAndKeepRow25) {
  host::Video video;
  FillText(video);
  Renderer r(Caps(TermCaps::Colour::TrueColour));
  TerminalScreen screen(25, 80);
  const std::string full = Render(r, video);
  screen.feed(full);
  // Three scrolls before a single render: they must reach the terminal as one scroll by 3. Video
  // row 24 is outside the scrolled rows and keeps its text.
  for (int k = 0; k < 3; ++k) video.scrollText(0, 23, host::Cell{' ', 0x17});
  for (int c = 0; c < 10; ++c) video.setCell(23, c, host::Cell{'z', 0x17});
  const std::string scrolled = Render(r, video);
  screen.feed(scrolled);
  ExpectShows(screen, video, 25);
  EXPECT_THAT(scrolled, HasSubstr("\x1b[1;24r\x1b[3S"));
  EXPECT_LT(scrolled.size() * 4, full.size()) << "a scroll must not redraw the screen";

  // More scrolls than the window has rows: the result is still exact.
  for (int k = 0; k < 30; ++k)
    video.scrollText(0, 23, host::Cell{' ', static_cast<uint8_t>(0x20 + k % 8)});
  // Thirty scrolls replace all 24 rows. The new ones are blanks that differ in the foreground
  // alone, attributes 0x20 to 0x27, and ExpectShows compares that too.
  screen.feed(Render(r, video));
  ExpectShows(screen, video, 25);
}

TEST(Renderer, NoColourSendsNoColoursButMarksDarkOnLight) {
  host::Video video;
  FillText(video);
  video.setCell(0, 0, host::Cell{'X', 0x70});  // black on light grey
  Renderer r(Caps(TermCaps::Colour::None));
  TerminalScreen screen(25, 80);
  screen.feed(Render(r, video));
  // 0 resets, 5 blinks and 7 reverses; a value from 30 to 37 would set a colour.
  for (int p : screen.renditionValues()) EXPECT_TRUE(p == 0 || p == 5 || p == 7) << "SGR " << p;
  EXPECT_TRUE(screen.at(0, 0).reverse);
  EXPECT_FALSE(screen.at(0, 1).reverse);
  for (int row = 0; row < 25; ++row) {
    std::string want;
    // The bytes can be compared as they are because the text is capital letters, whose codes are
    // the same in code page 437 and in ASCII.
    for (int c = 0; c < 80; ++c) want += static_cast<char>(video.cell(row, c).ch);
    EXPECT_EQ(screen.rowText(row), want);
  }
}

TEST(Renderer, CursorShownWhereAndWhenTheVideoShowsIt) {
  host::Video video;
  Renderer r(Caps(TermCaps::Colour::TrueColour));
  TerminalScreen screen(25, 80);
  screen.feed(Render(r, video));
  EXPECT_FALSE(screen.cursorVisible());
  video.setCursorPosition(7, 33);
  video.setCursorVisible(true);
  screen.feed(Render(r, video));
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(screen.row(), 7);
  EXPECT_EQ(screen.col(), 33);
  video.setCell(1, 1, host::Cell{'q', 7});  // drawing elsewhere leaves the cursor in place
  // Writing the q moves the terminal's own cursor to row 1, so the renderer has to bring it back
  // to 7, 33.
  screen.feed(Render(r, video));
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(screen.row(), 7);
  EXPECT_EQ(screen.col(), 33);
  video.setCursorVisible(false);
  screen.feed(Render(r, video));
  EXPECT_FALSE(screen.cursorVisible());
}

TEST(Renderer, TwentyFourRowsFollowTheCursorOntoRow25) {
  host::Video video;
  FillText(video);
  Renderer r(Caps(TermCaps::Colour::TrueColour));
  // One row less than the video has, so the window shows rows 0 to 23 or rows 1 to 24.
  r.resize(24, 80);
  TerminalScreen screen(24, 80);
  video.setCursorPosition(22, 0);
  screen.feed(Render(r, video));
  ExpectShows(screen, video, 24, 0);
  video.setCursorPosition(24, 5);
  video.setCursorVisible(true);
  screen.feed(Render(r, video));
  EXPECT_EQ(r.topRow(), 1);
  ExpectShows(screen, video, 24, 1);
  EXPECT_EQ(screen.row(), 23);
  EXPECT_EQ(screen.col(), 5);
  // Row 3 is in both windows, yet the view must return to the top instead of staying where it was.
  video.setCursorPosition(3, 0);
  screen.feed(Render(r, video));
  ExpectShows(screen, video, 24, 0);
}

TEST(Renderer, TooSmallShowsAMessageAndResumesWhenLargeEnough) {
  host::Video video;
  FillText(video);
  Renderer r(Caps(TermCaps::Colour::TrueColour));
  // One row too few, one column too few, and both. The same renderer serves all three, so each
  // resize must bring out the message anew, with its own size.
  for (auto [rows, cols] : {std::pair{23, 80}, std::pair{30, 79}, std::pair{10, 40}}) {
    r.resize(rows, cols);
    TerminalScreen small(rows, cols);
    const std::string out = Render(r, video);
    small.feed(out);
    std::string all;
    for (int row = 0; row < rows; ++row) all += small.rowText(row);
    // Words are wrapped whole at the window's width.
    std::string words;
    // Rows come padded with blanks, so runs of blanks are cut to one and those at the start
    // dropped; a sentence wrapped over several rows then reads as one line.
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i] != ' ' || (!words.empty() && words.back() != ' ')) words += all[i];
    }
    const std::string size = std::to_string(cols) + " x " + std::to_string(rows);
    EXPECT_THAT(words,
                HasSubstr("dirmgr needs a window of at least 80 x 24 characters; this one is " +
                          size + ". Please enlarge the window."))
        << words;
    EXPECT_THAT(all, Not(HasSubstr("ABCDEFG")));
    EXPECT_EQ(Render(r, video), "") << "the message is written once";
  }
  // The new screen is blank and the video hasn't changed, so the resize alone must cause a full
  // redraw.
  r.resize(25, 80);
  TerminalScreen screen(25, 80);
  screen.feed(Render(r, video));
  ExpectShows(screen, video, 25);
}

TEST(Renderer, LargerTerminalDrawsAtTopLeftAndEndsBelowTheScreen) {
  host::Video video;
  FillText(video);
  Renderer r(Caps(TermCaps::Colour::TrueColour));
  r.resize(40, 120);
  TerminalScreen screen(40, 120);
  const host::Frame f = video.frame(true);
  std::string out;
  r.render(f, out);
  r.finish(f, out);
  screen.feed(out);
  ExpectShows(screen, video, 25);
  EXPECT_EQ(screen.row(), 25);
  EXPECT_EQ(screen.col(), 0);
  EXPECT_EQ(screen.at(25, 0).ch, U' ');
  EXPECT_EQ(screen.at(0, 100).ch, U' ');
}

TEST(Renderer, FinishKeepsTheWholeScreenAboveThePrompt) {
  for (int rows : {25, 24}) {
    host::Video video;
    FillText(video);
    Renderer r(Caps(TermCaps::Colour::TrueColour));
    r.resize(rows, 80);
    TerminalScreen screen(rows, 80);
    const host::Frame f = video.frame(true);
    std::string out;
    r.render(f, out);
    r.finish(f, out);
    screen.feed(out);
    // The last terminal row is free for the prompt; the rows above end with row 25.
    EXPECT_EQ(screen.row(), rows - 1);
    EXPECT_EQ(screen.rowText(rows - 1), std::string(80, ' '));
    // The picture loses rows at the top, not at the bottom: a window of 25 rows ends with video
    // rows 1 to 24, and one of 24 rows with rows 2 to 24.
    ExpectShows(screen, video, rows - 1, 25 - (rows - 1));
  }
}

TEST(Renderer, FinishAfterTheScreenWasClearedLeavesTheCursorAtTheTop) {
  host::Video video;
  FillText(video);
  Renderer r(Caps(TermCaps::Colour::TrueColour));
  TerminalScreen screen(25, 80);
  screen.feed(Render(r, video));
  video.setMode(0);  // the return to text mode clears the screen
  const host::Frame f = video.frame(true);
  std::string out;
  r.render(f, out);
  r.finish(f, out);
  screen.feed(out);
  // A blank screen has nothing worth keeping, so the cursor goes to row 0 and not to the last row
  // as after a full screen.
  EXPECT_EQ(screen.row(), 0);
  EXPECT_EQ(screen.col(), 0);
  EXPECT_EQ(screen.at(12, 40).bg, (Rgb{0, 0, 0}));
  EXPECT_EQ(screen.at(12, 40).ch, U' ');
}

TEST(Renderer, GraphicsTextAsTextInPaletteColours) {
  host::Video video;
  video.setMode(9);
  video.setPaletteRegister(0, 1);  // the blue background of the main cycle
  video.drawGlyph(2, 5, 'A', 7, 0);
  video.drawGlyph(2, 6, 0xB2, 14, 0);
  Renderer r(Caps(TermCaps::Colour::TrueColour));
  TerminalScreen screen(25, 80);
  screen.feed(Render(r, video));
  EXPECT_EQ(screen.at(2, 5).ch, U'A');
  EXPECT_EQ(screen.at(2, 5).fg, host::EgaColour(7));
  EXPECT_EQ(screen.at(2, 5).bg, host::EgaColour(1));
  EXPECT_EQ(screen.at(2, 6).ch, U'\u2593');
  // Colour 14 goes through its palette register, whose default is EGA colour 62; in the same way
  // background 0 shows as EGA colour 1 after the change above.
  EXPECT_EQ(screen.at(2, 6).fg, host::EgaColour(62));
  EXPECT_EQ(screen.at(10, 10).bg, host::EgaColour(1)) << "an empty cell shows colour 0";

  // Mode 2: white on black.
  video.setMode(2);
  video.drawGlyph(0, 0, 'X', 1, 0);
  screen.feed(Render(r, video));
  EXPECT_EQ(screen.at(0, 0).ch, U'X');
  EXPECT_EQ(screen.at(0, 0).fg, (Rgb{255, 255, 255}));
  EXPECT_EQ(screen.at(0, 0).bg, (Rgb{0, 0, 0}));

  // Drawing over text turns the cell into blocks.
  video.fillSpan(0, 0, 7, 0);
  video.fillSpan(1, 0, 7, 0);
  screen.feed(Render(r, video));
  EXPECT_NE(screen.at(0, 0).ch, U'X');
}

// The typing cursor of the graphics modes is a complemented cell: its colours show it, and
// without colours a block does.
TEST(Renderer, GraphicsTypingCursorShowsWithAndWithoutColours) {
  for (const int mode : {2, 9}) {
    SCOPED_TRACE(mode);
    host::Video video;
    video.setMode(mode);
    video.drawGlyph(4, 10, 'A', 1, 0);
    Renderer colour(Caps(TermCaps::Colour::TrueColour));
    Renderer plain(Caps(TermCaps::Colour::None));
    TerminalScreen withColour(25, 80);
    TerminalScreen without(25, 80);
    // The mask flips all colour bits of the mode: an empty cell of colour 0 becomes 1 in mode 2
    // and 15 in mode 9, white in both.
    video.complementCell(4, 11, mode == 2 ? 1 : 15);
    withColour.feed(Render(colour, video));
    without.feed(Render(plain, video));
    EXPECT_EQ(withColour.at(4, 11).bg, (Rgb{255, 255, 255}));
    EXPECT_EQ(without.at(4, 11).ch, U'\u2588');
    EXPECT_FALSE(without.at(4, 11).reverse);
    EXPECT_EQ(without.at(4, 10).ch, U'A');
    EXPECT_EQ(without.at(4, 12).ch, U' ');

    // Complemented again when the line ends: the cell is blank once more.
    video.complementCell(4, 11, mode == 2 ? 1 : 15);
    withColour.feed(Render(colour, video));
    without.feed(Render(plain, video));
    EXPECT_EQ(withColour.at(4, 11).bg, (Rgb{0, 0, 0}));
    EXPECT_EQ(without.at(4, 11).ch, U' ');
  }
}

TEST(Renderer, PaletteChangeRecoloursTheScreen) {
  host::Video video;
  video.setMode(9);
  video.drawGlyph(4, 4, 'M', 7, 0);
  Renderer r(Caps(TermCaps::Colour::TrueColour));
  TerminalScreen screen(25, 80);
  screen.feed(Render(r, video));
  EXPECT_EQ(screen.at(4, 4).bg, (Rgb{0, 0, 0}));
  // No pixel changes here, only what colour 0 looks like, so the renderer has to notice the
  // palette and recolour even empty cells such as 20, 70.
  video.setPaletteRegister(0, 1);
  screen.feed(Render(r, video));
  EXPECT_EQ(screen.at(4, 4).bg, host::EgaColour(1));
  EXPECT_EQ(screen.at(20, 70).bg, host::EgaColour(1));
}

// A cell of 8 x h pixels drawn from a picture of '#' (colour 15) and '.' (colour 1).
struct BlockCase {
  const char* name;
  int height;
  enum Font { Quadrants, Sextants, Shades } font;
  // Eight characters a row. A picture may be shorter than height: its last row is repeated
  // downwards, so one row is enough for a left half.
  std::vector<std::string> rows;
  char32_t want;
};

TEST(Renderer, BlockCellsForDrawnPixels) {
  const std::vector<BlockCase> cases = {
      {"uniform", 8, BlockCase::Quadrants, {"........"}, U' '},
      {"upper half",
       8,
       BlockCase::Quadrants,
       {"########", "########", "########", "########", "........"},
       U'\u2580'},
      {"left half", 14, BlockCase::Quadrants, {"####...."}, U'\u258C'},
      {"one pixel lower right stays visible",
       8,
       BlockCase::Quadrants,
       {"........", "........", "........", "........", "........", "........", "........",
        ".......#"},
       U'\u2597'},
      {"diagonal",
       8,
       BlockCase::Quadrants,
       {"####....", "####....", "####....", "####....", "....####"},
       U'\u259A'},
      {"sextant top third",
       14,
       BlockCase::Sextants,
       {"########", "########", "########", "########", "........"},
       U'\U0001FB02'},
      {"sextant left column", 8, BlockCase::Sextants, {"####...."}, U'\u258C'},
      {"sextant middle right",
       14,
       BlockCase::Sextants,
       {"........", "........", "........", "........", "....####", "........"},
       U'\U0001FB07'},
      // The Linux console's fonts: as much ink as the quadrants would have shown.
      {"shade for one quarter",
       8,
       BlockCase::Shades,
       {"........", "........", "........", "........", "........", "........", "........",
        ".......#"},
       U'\u2591'},
      {"shade for a half", 14, BlockCase::Shades, {"####...."}, U'\u2592'},
      {"shade for three quarters touched",
       8,
       BlockCase::Shades,
       {"#......#", "........", "........", "........", "#.......", "........"},
       U'\u2593'},
  };
  std::array<Rgb, 16> colours{};
  for (int i = 0; i < 16; ++i) colours[i] = host::TextColour(static_cast<uint8_t>(i));
  for (const BlockCase& c : cases) {
    std::vector<uint8_t> px(8 * c.height);
    for (int y = 0; y < c.height; ++y) {
      const std::string& line = c.rows[std::min<std::size_t>(y, c.rows.size() - 1)];
      for (int x = 0; x < 8; ++x) px[y * 8 + x] = line[x] == '#' ? 15 : 1;
    }
    // The last two arguments say which blocks may be used: Quadrants gives false and true,
    // Sextants true and true, Shades false and false.
    const term::TermCell cell =
        term::BlockCell(px.data(), 8, c.height, colours, c.font == BlockCase::Sextants,
                        c.font != BlockCase::Shades);
    EXPECT_EQ(static_cast<uint32_t>(cell.ch), static_cast<uint32_t>(c.want)) << c.name;
    if (c.want != U' ') {
      EXPECT_EQ(cell.fg, colours[15]) << c.name;
      EXPECT_EQ(cell.bg, colours[1]) << c.name;
    }
  }
}

// The half and quarter blocks are drawn only where the console's font map has them all.
TEST(ConsoleFont, QuadrantsOnlyWhereTheFontHasEveryOne) {
  std::vector<char32_t> font = {U'A', U'\u2588', U'\u2591', U'\u2592', U'\u2593', U'\u2500'};
  EXPECT_FALSE(term::HasQuadrantBlocks(font));
  // The four halves and then the ten from U+2596 to U+259F; with the full block already there, the
  // set is complete. Taking out one of them must be enough to lose it.
  for (char32_t c : {0x2580, 0x2584, 0x258C, 0x2590}) font.push_back(c);
  for (char32_t c = 0x2596; c <= 0x259F; ++c) font.push_back(c);
  EXPECT_TRUE(term::HasQuadrantBlocks(font));
  font.erase(std::find(font.begin(), font.end(), U'\u259A'));
  EXPECT_FALSE(term::HasQuadrantBlocks(font));
  // Anything that is not a console, as standard input is under the tests, has no map.
  const int fd = open("/dev/null", O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(term::ConsoleFontCharacters(fd).has_value());
  close(fd);
}

// Decodes a sixel image made of '#n' colour selections, '$', '-', '!n' repeats and data
// bytes, painting only the pixels whose bit is set.
struct Decoded {
  int width = 0, height = 0;
  std::vector<int> pixels;  // colour register, -1 where nothing was painted
  std::array<std::array<int, 3>, 16> registers{};
};

// Starts after the q that ends the sixel header, reads the picture's size from the numbers after
// the quote mark and then follows the drawing commands until the Escape that ends the string.
// Pixels begin as -1, so a place left unpainted differs from one painted in colour 0.
Decoded DecodeSixel(const std::string& s) {
  Decoded d;
  std::size_t i = s.find('q') + 1;
  EXPECT_EQ(s[i], '"');
  int pan, pad;
  EXPECT_EQ(std::sscanf(s.c_str() + i + 1, "%d;%d;%d;%d", &pan, &pad, &d.width, &d.height), 4);
  d.pixels.assign(d.width * d.height, -1);
  while (s[i] != '#') ++i;
  int colour = 0, x = 0, band = 0;
  auto number = [&] {
    int v = 0;
    while (std::isdigit(static_cast<unsigned char>(s[i]))) v = v * 10 + (s[i++] - '0');
    return v;
  };
  while (i < s.size() && s[i] != '\x1b') {
    const char c = s[i];
    if (c == '#') {
      ++i;
      colour = number();
      // With numbers after it, as in #9;2;33;33;100, the command sets the register's colour; the 2
      // names the colour system and is skipped. A bare #9 picks the register for the data that
      // follows.
      if (s[i] == ';') {
        ++i;
        number();
        ++i;
        for (int k = 0; k < 3; ++k) {
          d.registers[colour][k] = number();
          if (s[i] == ';') ++i;
        }
      }
      continue;
    }
    int repeat = 1;
    if (c == '!') {
      ++i;
      repeat = number();
    } else if (c == '$') {
      x = 0;
      ++i;
      continue;
    } else if (c == '-') {
      x = 0;
      band += 6;
      ++i;
      continue;
    }
    // A data byte is 63 plus six bits, one for each row of the band with bit 0 on top: ? paints
    // nothing, ~ paints all six and @ the top one.
    const int bits = s[i++] - 63;
    for (int k = 0; k < repeat; ++k, ++x) {
      for (int b = 0; b < 6; ++b) {
        if ((bits >> b) & 1) {
          EXPECT_LT(band + b, d.height);
          EXPECT_LT(x, d.width);
          if (band + b < d.height && x < d.width) d.pixels[(band + b) * d.width + x] = colour;
        }
      }
    }
  }
  return d;
}

// The sixel pictures in `out`, each a DCS string (ESC P). The parser under the screen swallows
// those strings whole, so they are counted here.
int SixelPictures(const std::string& out) {
  int pictures = 0;
  for (std::size_t at = 0; (at = out.find("\x1bP", at)) != std::string::npos; at += 2) ++pictures;
  return pictures;
}

TEST(Pixels, SixelRoundTrip) {
  term::IndexedImage image;
  image.width = 37;
  image.height = 17;  // not a whole number of bands
  // Seventeen rows make two bands of six and one of five. Stripes of 3, 9 and 0 that don't line up
  // with the width put several colours and short runs into each band: pixel 0 is 9, pixel 4 is 0
  // and pixel 15 is 3.
  for (int i = 0; i < image.width * image.height; ++i) {
    image.pixels.push_back(
        static_cast<uint8_t>((i / 5 + i / 37) % 16 == 3 ? 3 : (i % 7 < 4 ? 9 : 0)));
  }
  std::array<Rgb, 16> colours{};
  for (int i = 0; i < 16; ++i) colours[i] = host::EgaColour(host::kDefaultPalette[i]);
  const Decoded d = DecodeSixel(term::EncodeSixel(image, colours));
  ASSERT_EQ(d.width, 37);
  ASSERT_EQ(d.height, 17);
  for (int i = 0; i < image.width * image.height; ++i) {
    ASSERT_EQ(d.pixels[i], image.pixels[i]) << "pixel " << i;
  }
  // Sixel registers are in percent: 85 of 255 becomes 33, and 255 becomes 100.
  EXPECT_EQ(d.registers[9], (std::array<int, 3>{33, 33, 100}));
}

// In sixel display mode every picture starts at the top left: one reaches down to the last
// changed row, its bands above the first changed row empty where the terminal keeps what
// they cover, and painted where it would clear it.
TEST(Pixels, SixelBandsCoverChangedRowsOnlyWhereTheTerminalKeepsTheRest) {
  for (const bool keeps : {true, false}) {
    SCOPED_TRACE(keeps ? "keeps" : "clears");
    host::Video video;
    video.setMode(9);
    TermCaps caps = Caps(TermCaps::Colour::TrueColour);
    caps.pixels = TermCaps::Pixels::Sixel;
    // 80 x 25 cells of 8 x 14 pixels are 640 x 350, the size of the mode 9 picture.
    caps.cellWidthPx = 8;
    caps.cellHeightPx = 14;
    caps.sixelKeepsUnderEmptyBands = keeps;
    Renderer r(caps);
    r.resize(30, 80);
    TerminalScreen screen(30, 80);
    video.drawGlyph(2, 1, 'A', 14, 0);
    const std::string first = Render(r, video);
    screen.feed(first);
    EXPECT_EQ(SixelPictures(first), 1);
    // The change lies in text row 12, so the picture has to reach down to the end of that row, 13
    // * 14 = 182 pixels.
    video.drawGlyph(12, 3, 'Q', 15, 0);
    const std::string out = Render(r, video);
    screen.feed(out);
    EXPECT_EQ(SixelPictures(out), 1);
    ASSERT_THAT(out, HasSubstr("\x1b[1H\x1bP"));
    const Decoded d = DecodeSixel(out.substr(out.find("\x1bP")));
    EXPECT_EQ(d.width, 640);
    ASSERT_EQ(d.height, 13 * 14);
    for (int y = 0; y < 13 * 14; ++y) {
      for (int x = 0; x < 640; ++x) {
        // Text row 12 starts at pixel row 168, which is 28 whole bands of six, so no band mixes
        // empty and painted rows. A terminal that clears must get the A in row 2 again.
        const int want = keeps && y < 12 * 14 ? -1 : video.pixel(x, y);
        ASSERT_EQ(d.pixels[y * 640 + x], want) << x << "," << y;
      }
    }
  }
}

TEST(Pixels, KittyImageCarriesTheFrame) {
  host::Video video;
  video.setMode(9);
  video.setPaletteRegister(0, 1);
  video.drawGlyph(0, 0, 'W', 15, 0);
  const host::Frame f = video.frame(false);
  const std::string out = term::EncodeKitty(f, term::FrameColours(f), 80, 25, 1);
  ASSERT_TRUE(out.starts_with("\x1b_Ga=T,"));
  EXPECT_THAT(out, HasSubstr("s=640,v=350,c=80,r=25"));
  // Gather the chunks' payloads and unpack them.
  std::string b64;
  // A picture may be split into several escape strings, each with its base64 part between the
  // semicolon and the ending Escape and backslash. The parts are joined before decoding.
  for (std::size_t at = 0; (at = out.find("\x1b_G", at)) != std::string::npos;) {
    const std::size_t semi = out.find(';', at);
    const std::size_t end = out.find("\x1b\\", semi);
    b64 += out.substr(semi + 1, end - semi - 1);
    at = end;
  }
  std::string packed;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : 63;
  };
  // Four characters of 6 bits make three bytes, so TWFu gives Man; each = at the end of a group
  // drops one byte.
  for (std::size_t i = 0; i + 3 < b64.size(); i += 4) {
    const int v = (value(b64[i]) << 18) | (value(b64[i + 1]) << 12) |
                  (b64[i + 2] == '=' ? 0 : value(b64[i + 2]) << 6) |
                  (b64[i + 3] == '=' ? 0 : value(b64[i + 3]));
    packed += static_cast<char>(v >> 16);
    if (b64[i + 2] != '=') packed += static_cast<char>((v >> 8) & 255);
    if (b64[i + 3] != '=') packed += static_cast<char>(v & 255);
  }
  std::vector<uint8_t> rgb(640 * 350 * 3);
  // Goes in as the room in rgb and comes out as the bytes unpacked. More data than a frame makes
  // uncompress fail, and less shows in the comparison of sizes.
  uLongf size = rgb.size();
  ASSERT_EQ(
      uncompress(rgb.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), packed.size()),
      Z_OK);
  ASSERT_EQ(size, rgb.size());
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 8; ++x) {
      // A pixel holds a colour number, which the palette turns into an EGA colour. Register 0 was
      // set to 1, so the cell's background must be blue, not black.
      const Rgb want = host::EgaColour(f.palette[f.pixels[y * 640 + x]]);
      const std::size_t i = (y * 640 + x) * 3;
      ASSERT_EQ((Rgb{rgb[i], rgb[i + 1], rgb[i + 2]}), want) << x << "," << y;
    }
  }
}

}  // namespace
