/*
 * Checks the runtime's text console by driving it on a headless machine and reading back cells,
 * pixels, cursor and error numbers. A test queues keys first, then calls the console, since a read
 * that finds the queue empty gives up control instead of waiting unless a handler or the keep-open
 * setting steps in. Rows and columns passed to SetCursor count from 1, while the machine's cells,
 * pixels and cursor count from 0, so expectations convert between the two. Errors and jumps out of
 * a call are caught by RaisedError and JumpOf and compared as values. Many tests walk a table of
 * cases on one machine, so what a case leaves behind is still there for the next one.
 */
#include "runtime/console.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "host/glyphs.h"
#include "tests/support/headless_runtime.h"

namespace {

using host::Key;
using testsupport::HeadlessRuntime;
using testsupport::JumpOf;
using testsupport::Padded;
using testsupport::RaisedError;
using Pos = std::pair<int, int>;

constexpr Key kEnter = Key::Char(13);
constexpr Key kEscape = Key::Char(27);
constexpr Key kBackspace = Key::Char(8);

// GoogleTest builds a new fixture object for each test, so screen, key queue and colours start
// fresh per test but are shared by the cases looped over inside one.
class ConsoleTest : public ::testing::Test {
 protected:
  rt::Console& con() { return m.rt.console; }
  // Types `keys` and Enter, then reads the line at an empty prompt.
  void Answer(const std::string& keys) {
    // The keys have to be queued before PromptLine runs. Without the Enter the read would run out
    // of keys and halt, as KeyboardThatClosesDuringALineHaltsAndHidesTheCursor shows.
    m.pc.type(keys);
    m.pc.type(kEnter);
    con().PromptLine("");
  }
  // Every row labelled with its own number, from row 1 to row 25.
  void LabelRows() {
    // Labels are at most six characters long, so none reaches column 80 and writing row 25 does
    // not scroll. The cursor is left on row 25, which is why tests position it again afterwards.
    for (int r = 1; r <= 25; ++r) {
      con().SetCursor(r, 1);
      con().PrintText("row " + std::to_string(r));
    }
  }
  std::string Label(int r) { return Padded("row " + std::to_string(r)); }

  HeadlessRuntime m;
};

// ---- writing, the fit rule and new lines ----

TEST_F(ConsoleTest, FitRule) {
  // A text goes on the current row only if it fits in the columns left; otherwise a new line comes
  // first. A text that ends in column 80 moves the cursor on at once.
  struct Case {
    Pos start;
    int length;
    Pos firstChar;  // where the text's first character lands
    Pos cursor;     // where the cursor ends
  };
  const Case cases[] = {
      {{15, 10}, 71, {15, 10}, {16, 1}},  // 9 + 71 = 80 fits exactly
      {{15, 10}, 72, {16, 1}, {16, 73}},  // one more starts a new line first
      {{3, 1}, 80, {3, 1}, {4, 1}},       // a full row from column 1
      {{3, 1}, 81, {4, 1}, {5, 2}},       // 81 always begins on a fresh line, then wraps
      {{3, 80}, 1, {3, 80}, {4, 1}},      // the last column takes one character
      {{3, 80}, 2, {4, 1}, {4, 3}},
      {{3, 79}, 0, {3, 79}, {3, 79}},  // empty: nothing, no new line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start.first << "," << c.start.second << " +" << c.length);
    con().ClearScreen();
    con().SetCursor(c.start.first, c.start.second);
    std::string text(c.length, 'x');
    // The marker shows where the text began; the x's alone could not tell a text moved to the next
    // row from one that wrapped.
    if (c.length > 0) text[0] = 'F';
    con().PrintText(text);
    EXPECT_EQ(m.Cursor(), c.cursor);
    if (c.length > 0) {
      EXPECT_EQ(m.pc.video.cell(c.firstChar.first - 1, c.firstChar.second - 1).ch, 'F');
    }
    // Counting every visible character catches text that was dropped or drawn twice, which the
    // marker and the cursor would miss. The text is plain ASCII, so one byte is one character.
    int shown = 0;
    for (int r = 1; r <= 25; ++r) {
      for (char ch : m.Row(r)) shown += ch != ' ';
    }
    EXPECT_EQ(shown, c.length);
  }
}

// Filling column 80 has already moved the cursor to row 16, and EndLine still moves it on, so row
// 16 stays blank. The wrap is not held back to be merged with the next new line.
TEST_F(ConsoleTest, SeventyOneCharactersAtRowFifteenColumnTenThenEndLine) {
  con().SetCursor(15, 10);
  con().PrintText(std::string(71, 'x'));
  EXPECT_EQ(m.Row(15), std::string(9, ' ') + std::string(71, 'x'));
  EXPECT_EQ(m.Row(16), Padded(""));
  EXPECT_EQ(m.Cursor(), Pos(16, 1));
  con().EndLine();
  EXPECT_EQ(m.Cursor(), Pos(17, 1));
}

TEST_F(ConsoleTest, PromptAndEchoWrapWithoutTheFitRule) {
  // Columns 75 to 80 hold six of the prompt's eight characters. PrintText would move all of it to
  // row 3; the prompt instead breaks after ANSWER, and the typed keys follow on the next row.
  con().SetCursor(2, 75);
  m.pc.type("abc");
  m.pc.type(kEnter);
  con().PromptLine("ANSWER: ");
  EXPECT_EQ(m.Row(2), std::string(74, ' ') + "ANSWER");
  EXPECT_EQ(m.Row(3), Padded(": abc"));
  EXPECT_EQ(con().inputLine().text, "abc");
}

// Scrolling from rows 24 and 25 in the text mode and in both graphics modes.
struct ScrollCase {
  // 0 is the text mode; 2 and 9 are the graphics modes. The mode decides whether row 25 takes part
  // in the scroll.
  int mode;
  int fromRow;
};

// Inherits the fixture's helpers and runs its one test body once per ScrollCase, each with a
// machine of its own.
class ScrollTest : public ConsoleTest, public testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollTest, EndLineAtTheBottom) {
  const ScrollCase c = GetParam();
  m.rt.graphics.SetDisplayMode(c.mode);
  // Colours 7 on 1 give attribute 0x17, which differs from the starting 0x07, so the blank row
  // shows which attribute the scroll used. Mode 2 would refuse this call with error 5.
  if (c.mode == 0) con().SetColours(7, 1);
  LabelRows();
  con().SetCursor(c.fromRow, 1);
  con().EndLine();
  // Both starting rows end on row 24, so the bottom row is not a place where a new line can leave
  // the cursor, even in the graphics modes where row 25 scrolls too.
  EXPECT_EQ(m.Cursor(), Pos(24, 1));
  for (int r = 1; r <= 22; ++r) EXPECT_EQ(m.Row(r), Label(r + 1)) << r;
  if (c.mode == 0) {
    // Rows 2-24 move up; row 24 is blank in the current attribute; row 25 is left alone.
    EXPECT_EQ(m.Row(23), Label(24));
    EXPECT_EQ(m.Row(24), Padded(""));
    EXPECT_EQ(m.pc.video.cell(23, 0), (host::Cell{' ', 0x17}));
    EXPECT_EQ(m.pc.video.cell(23, 79), (host::Cell{' ', 0x17}));
    EXPECT_EQ(m.Row(25), Label(25));
  } else {
    // All 25 rows move up; row 25 becomes colour 0.
    EXPECT_EQ(m.Row(23), Label(24));
    EXPECT_EQ(m.Row(24), Label(25));
    EXPECT_EQ(m.Row(25), Padded(""));
    // Row 25 is cell row 24 counted from 0, so its pixels run from 24 * h up to 25 * h. The text
    // record can be blank while pixels remain, hence the separate count of lit ones.
    const int h = m.pc.video.cellHeight();
    int lit = 0;
    for (int y = 24 * h; y < 25 * h; ++y) {
      for (int x = 0; x < 640; ++x) lit += m.pc.video.pixel(x, y) != 0;
    }
    EXPECT_EQ(lit, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ScrollTest,
                         testing::Values(ScrollCase{0, 24}, ScrollCase{0, 25}, ScrollCase{2, 24},
                                         ScrollCase{2, 25}, ScrollCase{9, 24}, ScrollCase{9, 25}),
                         [](const auto& test) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and needs them to be unique; mode 9 from row 25 becomes
                           // Mode9Row25.
                           return "Mode" + std::to_string(test.param.mode) + "Row" +
                                  std::to_string(test.param.fromRow);
                         });

// The character is stored before the cursor moves past the last column. The scroll that follows
// covers rows 1 to 24 only, so the exclamation mark stays on row 25 and is not carried up.
TEST_F(ConsoleTest, CharacterInColumnEightyOfRowTwentyFiveScrollsTheWindow) {
  LabelRows();
  con().SetCursor(25, 80);
  con().PrintText("!");
  EXPECT_EQ(m.Cursor(), Pos(24, 1));
  EXPECT_EQ(m.Row(1), Label(2));
  EXPECT_EQ(m.Row(24), Padded(""));
  EXPECT_EQ(m.Row(25), Label(25).substr(0, 79) + "!");
}

TEST_F(ConsoleTest, ControlBytes) {
  struct Case {
    Pos start;
    uint8_t byte;
    Pos cursor;
  };
  // Byte 29 steps left, going from column 1 to column 80 of the row above and staying put at the
  // top left. Bytes 13 and 10 both start a new line, 7 leaves the cursor alone and 200 is drawn.
  // The case on row 24 scrolls the window, so it has to come before the 200 that is looked for on
  // row 5 below.
  const Case cases[] = {
      {{5, 1}, 29, {4, 80}}, {{5, 7}, 29, {5, 6}},   {{1, 1}, 29, {1, 1}}, {{5, 7}, 13, {6, 1}},
      {{5, 7}, 10, {6, 1}},  {{24, 7}, 13, {24, 1}}, {{5, 7}, 7, {5, 7}},  {{5, 7}, 200, {5, 8}},
  };
  for (const Case& c : cases) {
    con().SetCursor(c.start.first, c.start.second);
    con().WriteCharacter(c.byte);
    EXPECT_EQ(m.Cursor(), c.cursor) << int(c.byte);
    EXPECT_EQ(m.pc.video.cursor().row + 1, c.cursor.first);
    EXPECT_EQ(m.pc.video.cursor().col + 1, c.cursor.second);
  }
  EXPECT_EQ(m.pc.video.cell(4, 6).ch, 200);
  // Row returns UTF-8, so byte 200 is compared as its code page 437 character, while the cell
  // above holds the raw byte.
  EXPECT_EQ(m.Row(5),
            std::string(6, ' ') + "\u255A" + std::string(73, ' '));  // no symbol for the bell
}

TEST_F(ConsoleTest, GraphicsModesDrawTheGlyphInTheForegroundOnColourZero) {
  for (int mode : {2, 9}) {
    m.rt.graphics.SetDisplayMode(mode);
    con().ClearScreen();
    if (mode == 9) con().SetColours(14, 1);
    const int h = m.pc.video.cellHeight();
    // Mode 2 refuses SetColours, so its foreground stays at 1; in mode 9 the 14 set above applies.
    const uint8_t fg = mode == 9 ? 14 : 1;
    // A cell that was drawn over is overwritten whole, background included.
    for (int y = 2 * h; y < 3 * h; ++y) m.pc.video.fillSpan(y, 0, 639, 3);
    con().SetCursor(3, 5);
    con().PrintText("A");
    const uint8_t* bits = h == 8 ? host::Glyph8x8('A') : host::Glyph8x14('A');
    for (int line = 0; line < h; ++line) {
      for (int bit = 0; bit < 8; ++bit) {
        // The highest bit of a glyph byte is the leftmost pixel. Row 3, column 5 begins at x = 4 *
        // 8 = 32 and y = 2 * h.
        const uint8_t want = (bits[line] & (0x80 >> bit)) ? fg : 0;
        ASSERT_EQ(m.pc.video.pixel(4 * 8 + bit, 2 * h + line), want) << mode;
      }
    }
    // x = 40 is the first pixel of the next cell; it keeps the fill colour 3, so drawing stays
    // within its own eight columns.
    EXPECT_EQ(m.pc.video.pixel(5 * 8, 2 * h), 3);
    EXPECT_EQ(m.pc.video.glyph(2, 4), (host::GlyphRecord{'A', fg, true, false}));
    EXPECT_EQ(m.Cursor(), Pos(3, 6));
  }
}

TEST_F(ConsoleTest, PrintNumberForms) {
  struct Case {
    double value;
    std::string shown;
  };
  // A number is followed by a blank and starts with either a minus sign or a blank in the sign's
  // place. 1e15 is written out as sixteen digits, not with an exponent.
  const Case cases[] = {
      {0, " 0 "},  {5, " 5 "},  {12345, " 12345 "},
      {-7, "-7 "}, {-3, "-3 "}, {1e15, " 1000000000000000 "},
  };
  for (const Case& c : cases) {
    con().ClearScreen();
    con().PrintNumber(c.value);
    EXPECT_EQ(m.Row(1), Padded(c.shown)) << c.value;
    EXPECT_EQ(m.Cursor(), Pos(1, static_cast<int>(c.shown.size()) + 1));
  }
}

TEST_F(ConsoleTest, PrintNumberUsesTheFitRule) {
  con().SetCursor(7, 76);
  con().PrintNumber(12345);  // seven characters do not fit in five columns
  EXPECT_EQ(m.Row(8), Padded(" 12345 "));
}

// LineFeed moves down without returning to column 1. On row 24 it scrolls the window and the
// cursor stays where it was. DrawCell counts from 0 and writes even column 80 without wrapping.
TEST_F(ConsoleTest, LineFeedKeepsTheColumnAndDrawCellKeepsTheCursor) {
  LabelRows();
  con().SetCursor(10, 33);
  con().LineFeed();
  EXPECT_EQ(m.Cursor(), Pos(11, 33));
  con().SetCursor(24, 33);
  con().LineFeed();
  EXPECT_EQ(m.Cursor(), Pos(24, 33));
  EXPECT_EQ(m.Row(1), Label(2));
  con().SetColours(14, 1);
  con().DrawCell(0, 79, 'Q');
  EXPECT_EQ(m.pc.video.cell(0, 79), (host::Cell{'Q', 0x1E}));
  EXPECT_EQ(m.Cursor(), Pos(24, 33));
}

// ---- ClearScreen, SetCursor, SetColours ----

TEST_F(ConsoleTest, ClearScreenInTextModeUsesTheCurrentAttribute) {
  // Labels on all 25 rows make sure there is something to erase. Unlike a scroll in text mode,
  // clearing includes row 25.
  LabelRows();
  con().SetColours(7, 1);
  con().ClearScreen();
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) ASSERT_EQ(m.pc.video.cell(r, c), (host::Cell{' ', 0x17}));
  }
  EXPECT_EQ(m.Cursor(), Pos(1, 1));
}

TEST_F(ConsoleTest, ClearScreenInGraphicsModesClearsPixelsAndCentresThePen) {
  struct Case {
    int mode;
    int16_t penX, penY;
  };
  // The pen goes to the middle of the picture: 640 by 350 gives 320, 175 and 640 by 200 gives 320,
  // 100.
  for (const Case& c : {Case{9, 320, 175}, Case{2, 320, 100}}) {
    m.rt.graphics.SetDisplayMode(c.mode);
    LabelRows();
    // Lit pixels that belong to no character, and a pen moved off centre, make the checks below
    // fail if ClearScreen only erased text or left the pen alone.
    m.pc.video.fillSpan(5, 0, 639, 1);
    m.rt.graphics.MovePen(3, -4);
    con().ClearScreen();
    const host::Frame f = m.pc.video.frame(false);
    for (uint8_t p : f.pixels) ASSERT_EQ(p, 0);
    EXPECT_EQ(m.Row(1), Padded(""));
    EXPECT_EQ(m.rt.graphics.state().penX, c.penX);
    EXPECT_EQ(m.rt.graphics.state().penY, c.penY);
    EXPECT_EQ(m.Cursor(), Pos(1, 1));
  }
}

// An omitted argument keeps the current row or column. Both are checked before either is applied,
// so a refused call raises error 5 and leaves the cursor where it was.
TEST_F(ConsoleTest, SetCursor) {
  struct Case {
    std::optional<int> row, col;
    std::optional<int> error;
    Pos cursor;
  };
  const Case cases[] = {
      {25, 80, std::nullopt, {25, 80}},
      {1, 1, std::nullopt, {1, 1}},
      {std::nullopt, 40, std::nullopt, {10, 40}},
      {12, std::nullopt, std::nullopt, {12, 20}},
      {0, 1, 5, {10, 20}},
      {26, 1, 5, {10, 20}},
      {1, 0, 5, {10, 20}},
      {1, 81, 5, {10, 20}},
      {26, 40, 5, {10, 20}},  // a valid column does not move either
      {std::nullopt, -1, 5, {10, 20}},
  };
  for (const Case& c : cases) {
    con().SetCursor(10, 20);
    EXPECT_EQ(RaisedError(m.rt, [&] { con().SetCursor(c.row, c.col); }), c.error);
    EXPECT_EQ(m.Cursor(), c.cursor);
  }
  EXPECT_EQ(m.Row(10), Padded(""));  // positioning draws nothing
}

// The attribute holds the foreground in bits 0 to 3, the background in bits 4 to 6 and blink in
// bit 7. Foreground 20 is 16 + 4: blink plus colour 4, which over background 1 gives 0x94. The
// foreground is applied before the background is checked, so unlike SetCursor a refused call can
// leave half its work done.
TEST_F(ConsoleTest, SetColoursInTextMode) {
  struct Case {
    std::optional<int> fg, bg;
    uint8_t before;
    uint8_t after;
    std::optional<int> error;
  };
  const Case cases[] = {
      {7, 1, 0x07, 0x17, std::nullopt},
      {7, 0, 0x17, 0x07, std::nullopt},
      {14, std::nullopt, 0x17, 0x1E, std::nullopt},
      {std::nullopt, 4, 0x1E, 0x4E, std::nullopt},
      {20, std::nullopt, 0x17, 0x94, std::nullopt},  // 16-31 blink
      {3, std::nullopt, 0x94, 0x13, std::nullopt},   // and 0-15 do not
      {31, 15, 0x07, 0xFF, std::nullopt},            // background 8-15 act as 0-7
      {std::nullopt, 9, 0x07, 0x17, std::nullopt},
      {32, 1, 0x07, 0x07, 5},  // nothing changes
      {-1, std::nullopt, 0x07, 0x07, 5},
      {14, 16, 0x07, 0x0E, 5},  // the valid foreground is already applied
      {std::nullopt, -1, 0x07, 0x07, 5},
  };
  for (const Case& c : cases) {
    // Blink is a foreground from 16 up.
    con().SetColours((c.before & 15) | (c.before & 0x80 ? 16 : 0), (c.before >> 4) & 7);
    ASSERT_EQ(con().state().attribute, c.before);
    EXPECT_EQ(RaisedError(m.rt, [&] { con().SetColours(c.fg, c.bg); }), c.error);
    EXPECT_EQ(con().state().attribute, c.after) << c.fg.value_or(-99) << "," << c.bg.value_or(-99);
  }
}

TEST_F(ConsoleTest, SetColoursChangesLaterTextNotEarlier) {
  con().PrintText("a");
  con().SetColours(14, 1);
  con().PrintText("b");
  EXPECT_EQ(m.pc.video.cell(0, 0), (host::Cell{'a', 0x07}));
  EXPECT_EQ(m.pc.video.cell(0, 1), (host::Cell{'b', 0x1E}));
}

TEST_F(ConsoleTest, SetColoursIsRefusedInModeTwo) {
  m.rt.graphics.SetDisplayMode(2);
  const auto palette = m.pc.video.palette();
  // The refusal does not depend on the values: even a call with both arguments omitted raises 5,
  // and neither foreground nor palette changes.
  for (const auto& colours : {std::pair<std::optional<int>, std::optional<int>>{7, 1},
                              {std::nullopt, std::nullopt},
                              {1, std::nullopt}}) {
    EXPECT_EQ(RaisedError(m.rt, [&] { con().SetColours(colours.first, colours.second); }), 5);
  }
  EXPECT_EQ(con().state().foreground, 1);
  EXPECT_EQ(m.pc.video.palette(), palette);
}

TEST_F(ConsoleTest, SetColoursInModeNineTurnsTheBackgroundBlueAtOnce) {
  m.rt.graphics.SetDisplayMode(9);
  con().PrintText("X");
  // The bottom right pixel of the 640 by 350 picture has not been drawn on, so it shows colour 0
  // as the palette currently defines it.
  const host::Rgb before = host::RenderImage(m.pc.video.frame(false)).at(639, 349);
  EXPECT_EQ(before, (host::Rgb{0, 0, 0}));
  con().SetColours(7, 1);
  // The background is a palette change and not a repaint: register 0 gets the new colour, and
  // every pixel holding 0 shows it at once. That is also why going back to 0 below turns the same
  // pixel black without redrawing.
  EXPECT_EQ(m.pc.video.palette()[0], 1);
  EXPECT_EQ(m.pc.video.border(), 1);
  EXPECT_EQ(con().state().foreground, 7);
  const host::Image blue = host::RenderImage(m.pc.video.frame(false));
  EXPECT_EQ(blue.at(639, 349), (host::Rgb{0, 0, 0xAA}));
  EXPECT_EQ(blue.at(0, 0), (host::Rgb{0, 0, 0xAA}));  // inside the X's cell, a background pixel
  con().SetColours(7, 0);
  EXPECT_EQ(host::RenderImage(m.pc.video.frame(false)).at(639, 349), (host::Rgb{0, 0, 0}));
}

TEST_F(ConsoleTest, SetColoursInModeNineMasksAndReloadsTheOtherRegisters) {
  struct Case {
    host::Adapter adapter;
    std::optional<int> fg, bg;
    uint8_t foreground;
    uint8_t register0;
  };
  // On the Vga cases the foreground is cut to four bits and the background to six: 31 becomes 15
  // and 65 becomes 1. On Ega64k only two bits of the foreground remain: 7 becomes 3 and 14 becomes
  // 2. An omitted foreground keeps the 15 already in force.
  const Case cases[] = {
      {host::Adapter::Vga, 31, 65, 15, 1},
      {host::Adapter::Vga, 3, std::nullopt, 3, 0},
      {host::Adapter::Vga, std::nullopt, 63, 15, 63},
      {host::Adapter::Ega64k, 7, 1, 3, 1},
      {host::Adapter::Ega64k, 14, std::nullopt, 2, 0},
  };
  for (const Case& c : cases) {
    HeadlessRuntime run(c.adapter);
    run.rt.graphics.SetDisplayMode(9);
    // Register 5 is spoiled on purpose; whether it comes back to 5 shows if the call reloaded the
    // palette.
    run.pc.video.setPaletteRegister(5, 0);
    run.rt.console.SetColours(c.fg, c.bg);
    EXPECT_EQ(run.rt.console.state().foreground, c.foreground);
    const auto palette = run.pc.video.palette();
    EXPECT_EQ(palette[0], c.register0);
    // A background reloads the fifteen others with the standard palette; none leaves them.
    EXPECT_EQ(palette[5], c.bg ? 5 : 0);
    for (int reg = 6; reg < 16; ++reg) EXPECT_EQ(palette[reg], host::kDefaultPalette[reg]);
  }
}

// ---- the line editor ----

TEST_F(ConsoleTest, PromptLineReadsTheTypedLine) {
  con().SetCursor(5, 1);
  m.pc.type("hello world");
  m.pc.type(kEnter);
  con().PromptLine("NAME: ");
  EXPECT_EQ(con().inputLine().text, "hello world");
  // A newly read line is to be consumed from its start; the field readers advance this position.
  EXPECT_EQ(con().inputLine().readPos, 0u);
  EXPECT_EQ(m.Row(5), Padded("NAME: hello world"));  // Enter is not echoed
  EXPECT_EQ(m.Cursor(), Pos(6, 1));
}

TEST_F(ConsoleTest, QuestionMarkFlagAddsQuestionMarkAndBlank) {
  m.pc.type("y");
  m.pc.type(kEnter);
  // The second argument asks for the question mark and blank after the prompt; they are shown but
  // do not become part of the answer.
  con().PromptLine("DO YOU WANT TO MAKE A DIRECTORY? Y/N: ", true);
  EXPECT_EQ(m.Row(1), Padded("DO YOU WANT TO MAKE A DIRECTORY? Y/N: ? y"));
  EXPECT_EQ(con().inputLine().text, "y");
}

TEST_F(ConsoleTest, StayOnLineKeepsTheCursorAfterTheAnswer) {
  m.pc.type("ab");
  m.pc.type(kEnter);
  con().PromptLine("> ", false, true);
  // The third argument suppresses the new line after Enter. The prompt and answer take four
  // columns, so the cursor rests in column 5.
  EXPECT_EQ(m.Cursor(), Pos(1, 5));
}

TEST_F(ConsoleTest, LineEditorKeys) {
  struct Case {
    std::vector<Key> keys;  // Enter follows
    std::string line;
    std::string row;
  };
  const Key left = Key::Extended(host::scan::Left);
  // Left arrow deletes just as Backspace does, and Escape discards everything typed so far. Each
  // case gives the keys, the bytes held in the line and the UTF-8 text seen on the screen.
  const Case cases[] = {
      {{Key::Char('a'), Key::Char('b'), kBackspace, Key::Char('c')}, "ac", "ac"},
      {{Key::Char('a'), Key::Char('b'), left, left, Key::Char('z')}, "z", "z"},
      {{kBackspace, kBackspace, Key::Char('q')}, "q", "q"},  // nothing to remove
      {{Key::Char('a'), Key::Char('b'), kEscape, Key::Char('c')}, "c", "c"},
      {{kEscape}, "", ""},
      // Ignored: Tab, other arrows, a function key, DEL and the other control codes.
      {{Key::Char(9), Key::Extended(host::scan::Up), Key::Extended(host::scan::Right),
        Key::Extended(host::scan::F1), Key::Char(127), Key::Char(1), Key::Char(31), Key::Char('k')},
       "k",
       "k"},
      // The letters and symbols above 127 are typed as their code page 437 bytes.
      {{Key::Char(0x81), Key::Char('*'), Key::Char(0x82), Key::Char(0xB0), Key::Char(0xFF)},
       "\x81*\x82\xB0\xFF",
       "\xC3\xBC*\xC3\xA9\xE2\x96\x91\xC2\xA0"},
      {{Key::Char('c'), Key::Char(0x82), Key::Char(0x94), kBackspace, Key::Char('!')},
       "c\x82!",
       "c\xC3\xA9!"},
  };
  for (const Case& c : cases) {
    con().ClearScreen();
    for (Key k : c.keys) m.pc.type(k);
    m.pc.type(kEnter);
    con().PromptLine(">");
    EXPECT_EQ(con().inputLine().text, c.line);
    // Padding is worked out from the line, which has one byte per column. The row's UTF-8 text can
    // take two or three bytes per column and would give too few blanks.
    EXPECT_EQ(m.Row(1), ">" + c.row + std::string(79 - c.line.size(), ' '));
  }
}

// a, b and c fill columns 78 to 80 and d lands on row 4. Three Backspaces remove d, c and b,
// crossing back over the row boundary, so Z takes column 79 beside the a.
TEST_F(ConsoleTest, BackspaceAtTheStartOfAWrappedRowGoesBackToTheRowAbove) {
  con().SetCursor(3, 78);
  m.pc.type("abcd");
  m.pc.type(kBackspace);
  m.pc.type(kBackspace);
  m.pc.type(kBackspace);
  m.pc.type(Key::Char('Z'));
  m.pc.type(kEnter);
  con().PromptLine("");
  EXPECT_EQ(con().inputLine().text, "aZ");
  EXPECT_EQ(m.Row(3), std::string(77, ' ') + "aZ ");
  EXPECT_EQ(m.Row(4), Padded(""));
}

// The 256th key is neither stored nor echoed. 255 characters are 3 * 80 + 15, so the fourth row
// ends after 15 columns and Enter moves to row 5.
TEST_F(ConsoleTest, TwoHundredFiftySixKeysKeepTheFirst255) {
  std::string keys;
  for (int i = 0; i < 256; ++i) keys += static_cast<char>('A' + i % 26);
  con().SetCursor(1, 1);
  m.pc.type(keys);
  m.pc.type(kEnter);
  con().PromptLine("");
  EXPECT_EQ(con().inputLine().text, keys.substr(0, 255));
  // 255 characters fill three rows and 15 columns of a fourth.
  EXPECT_EQ(m.Row(4), Padded(keys.substr(240, 15)));
  EXPECT_EQ(m.Cursor(), Pos(5, 1));
}

// Keys refused at the limit leave no trace for Backspace to undo: b and c are dropped, Backspace
// takes the 255th a, and d fills the place that frees.
TEST_F(ConsoleTest, BackspaceAfterTheLimitRemovesTheLastHeldCharacter) {
  m.pc.type(std::string(255, 'a'));
  m.pc.type("bc");
  m.pc.type(kBackspace);
  m.pc.type("d");
  m.pc.type(kEnter);
  con().PromptLine("");
  EXPECT_EQ(con().inputLine().text, std::string(254, 'a') + "d");
}

TEST_F(ConsoleTest, EscapeOverAWrappedLineBlanksBothRowsAndReturnsToTheStart) {
  for (int mode : {0, 9}) {
    SCOPED_TRACE(mode);
    m.rt.graphics.SetDisplayMode(mode);
    con().ClearScreen();
    con().SetCursor(10, 1);
    // With the six-character prompt, 74 of the x's fit on row 10 and 26 run on to row 11. Escape
    // has to blank both parts and return to the column just after the prompt, not to column 1.
    m.pc.type(std::string(100, 'x'));
    m.pc.type(kEscape);
    m.pc.type("Z");
    m.pc.type(kEnter);
    con().PromptLine("NAME: ");
    EXPECT_EQ(m.Row(10), Padded("NAME: Z"));
    EXPECT_EQ(m.Row(11), Padded(""));
    EXPECT_EQ(con().inputLine().text, "Z");
    if (mode == 9) {
      int lit = 0;
      for (int y = 10 * 14; y < 11 * 14; ++y) {
        for (int x = 0; x < 640; ++x) lit += m.pc.video.pixel(x, y) != 0;
      }
      EXPECT_EQ(lit, 0);  // row 11 pixels blank again, no cursor left behind
    }
  }
}

TEST_F(ConsoleTest, EchoScrollsAtTheBottomOfTheWindow) {
  LabelRows();
  // a takes column 79 and b column 80, which scrolls the window, so c starts the new row 24. Enter
  // scrolls again, lifting the old row 24 to row 22. Row 25 takes no part.
  con().SetCursor(24, 79);
  m.pc.type("abc");
  m.pc.type(kEnter);
  con().PromptLine("");
  // The echo in column 80 scrolled once, the new line after Enter once more.
  EXPECT_EQ(m.Row(22), Label(24).substr(0, 78) + "ab");
  EXPECT_EQ(m.Row(23), Padded("c"));
  EXPECT_EQ(m.Row(24), Padded(""));
  EXPECT_EQ(m.Row(25), Label(25));
}

TEST_F(ConsoleTest, TextCursorIsShownOnlyWhileALineIsRead) {
  std::vector<host::CursorState> seen;
  // The handler runs when a read finds the queue empty, so it can look at the screen in the middle
  // of PromptLine. It supplies w the first time and Enter the second; returning true lets the read
  // go on.
  m.pc.keyboard.setStarvedHandler([&] {
    seen.push_back(m.pc.video.cursor());
    m.pc.type(seen.size() == 1 ? Key::Char('w') : kEnter);
    return true;
  });
  con().SetCursor(7, 3);
  EXPECT_FALSE(m.pc.video.cursor().visible);
  con().PromptLine("? ");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].visible);
  EXPECT_EQ(seen[0].row, 6);
  // The prompt moves the cursor from column 3 to column 5, which is 4 when counted from 0; echoing
  // the w moves it one further.
  EXPECT_EQ(seen[0].col, 4);
  EXPECT_TRUE(seen[1].visible);
  EXPECT_EQ(seen[1].col, 5);
  EXPECT_FALSE(m.pc.video.cursor().visible);
  EXPECT_FALSE(con().state().cursorVisible);
}

TEST_F(ConsoleTest, BlockCursorComplementsTheCellAndIsRemoved) {
  struct Case {
    host::Adapter adapter;
    int mode;
    uint8_t mask;
  };
  // The mask is the highest colour number available: 15 with sixteen colours, 1 with two and 3
  // with four. Complementing twice restores the pixels, so the cursor can be removed without
  // knowing what it covers.
  for (const Case& c : {Case{host::Adapter::Vga, 9, 15}, Case{host::Adapter::Vga, 2, 1},
                        Case{host::Adapter::Ega64k, 9, 3}}) {
    HeadlessRuntime run(c.adapter);
    run.rt.graphics.SetDisplayMode(c.mode);
    const int h = run.pc.video.cellHeight();
    auto cellPixels = [&](int row, int col) {
      std::vector<uint8_t> px;
      for (int y = row * h; y < (row + 1) * h; ++y) {
        for (int x = col * 8; x < col * 8 + 8; ++x) px.push_back(run.pc.video.pixel(x, y));
      }
      return px;
    };
    run.rt.console.SetCursor(3, 5);
    run.rt.console.PrintText("W");
    const std::vector<uint8_t> glyphW = cellPixels(2, 4);
    // Puts the cursor back on the W, so the first read shows the block over a drawn character and
    // the second shows it over an empty cell.
    run.rt.console.SetCursor(3, 5);
    std::vector<std::vector<uint8_t>> atCursor, onW;
    run.pc.keyboard.setStarvedHandler([&] {
      // The vector's size is read before the new entry is added, so the first call captures column
      // index 4 and the second, after one echo, index 5.
      atCursor.push_back(cellPixels(2, 4 + static_cast<int>(atCursor.size())));
      onW.push_back(cellPixels(2, 4));
      // Typing another W over the first means the cell should end up with exactly the same pixels;
      // anything left of the block would show as a difference.
      run.pc.type(atCursor.size() == 1 ? Key::Char('W') : kEnter);
      return true;
    });
    run.rt.console.PromptLine("");
    ASSERT_EQ(atCursor.size(), 2u);
    std::vector<uint8_t> complemented = glyphW;
    for (uint8_t& p : complemented) p ^= c.mask;
    EXPECT_EQ(atCursor[0], complemented);                         // over the old W
    EXPECT_EQ(atCursor[1], std::vector<uint8_t>(8 * h, c.mask));  // over a blank cell
    EXPECT_EQ(onW[1], glyphW);  // removed before the echo, the echo drawn clean
    EXPECT_EQ(cellPixels(2, 5), std::vector<uint8_t>(8 * h, 0));  // removed at the end
    EXPECT_FALSE(run.pc.video.cursor().visible);  // no hardware cursor in graphics modes
  }
}

// No Enter follows and no handler supplies one, so the read ends by jumping out with kHalt. The
// cursor must be hidden on this way out as well as on a normal return.
TEST_F(ConsoleTest, KeyboardThatClosesDuringALineHaltsAndHidesTheCursor) {
  m.pc.type("abc");
  EXPECT_EQ(JumpOf([&] { con().PromptLine("> "); }), rt::kHalt);
  EXPECT_FALSE(m.pc.video.cursor().visible);
  EXPECT_FALSE(con().state().cursorVisible);
}

// ---- fields ----

TEST_F(ConsoleTest, NumberFields) {
  struct Case {
    std::string typed;
    double value;
    std::optional<std::size_t> restAt;  // read position afterwards
  };
  // Reading skips leading blanks, takes the longest number and then passes over blanks, one comma
  // and the blanks after it. For "3 , 4" the position ends at 4, on the next value. Text that is
  // no number gives 0; its read position is left unchecked by an empty restAt.
  const Case cases[] = {
      {"3", 3, 1},     {" 3 ", 3, 3},  {"3abc", 3, 1}, {"3,4", 3, 2},
      {"3 , 4", 3, 4}, {"abc", 0, {}}, {"", 0, 0},     {"-1", -1, 2},
      {"2.5", 2.5, 3}, {"1E1", 10, 3}, {"&HA", 10, 3}, {"  12  ,  x", 12, 9},
  };
  for (const Case& c : cases) {
    Answer(c.typed);
    EXPECT_EQ(con().ReadNumberField(), c.value) << '"' << c.typed << '"';
    if (c.restAt) {
      EXPECT_EQ(con().inputLine().readPos, *c.restAt) << '"' << c.typed << '"';
    }
  }
}

TEST_F(ConsoleTest, FieldsSkipTabsAndLineFeedsBeforeTheValue) {
  // Typed lines hold no control bytes; a line made directly shows the skipping rule.
  rt::InputLine number{"\t\n 7", 0};
  EXPECT_EQ(number.NextNumber(), 7);
  // Only what stands before the value is skipped; the tab after the x remains part of the text.
  rt::InputLine text{"\n\t x\t", 0};
  EXPECT_EQ(text.NextText(), "x\t");
}

// StoreSingle does not raise the overflow itself. It returns a finite value and leaves error 6
// pending until RaisePendingArithmetic is called, so the two steps are checked separately.
TEST_F(ConsoleTest, NumberFieldStoredInSinglePrecision) {
  Answer("1.00000001");
  EXPECT_EQ(rt::StoreSingle(m.rt, con().ReadNumberField()), 1.0f);
  EXPECT_EQ(RaisedError(m.rt, [&] { m.rt.trap.RaisePendingArithmetic(); }), std::nullopt);

  Answer("1E39");
  const float stored = rt::StoreSingle(m.rt, con().ReadNumberField());
  EXPECT_TRUE(std::isfinite(stored));
  EXPECT_EQ(RaisedError(m.rt, [&] { m.rt.trap.RaisePendingArithmetic(); }), 6);
}

TEST_F(ConsoleTest, TextFields) {
  struct Case {
    std::string typed;
    std::string value;
  };
  // An unquoted value runs to the comma and keeps its trailing blanks. A leading quote lets the
  // value contain commas and ends at the next quote or at the end of the line. A quote further in
  // is an ordinary character.
  const Case cases[] = {
      {"  C:\\WORK", "C:\\WORK"},
      {"A, B", "A"},
      {"A  ", "A  "},
      {"\"x, y\"", "x, y"},
      {"\"open", "open"},
      {"\"a b\" , c", "a b"},
      {",B", ""},
      {"", ""},
      {"  ", ""},
      {"a\"b", "a\"b"},
  };
  for (const Case& c : cases) {
    Answer(c.typed);
    EXPECT_EQ(con().ReadTextField(), c.value) << '"' << c.typed << '"';
  }
}

TEST_F(ConsoleTest, TextFieldSkipsTheCommaAfterItsValue) {
  Answer("\"a b\" , c");
  EXPECT_EQ(con().ReadTextField(), "a b");
  // The comma is at index 6, so reading stops just behind it. The blank at index 7 is left for the
  // next field to skip, whereas a number field would already have passed over it.
  EXPECT_EQ(con().inputLine().readPos, 7u);
  Answer("one,two");
  EXPECT_EQ(con().ReadTextField(), "one");
  EXPECT_EQ(con().ReadTextField(), "two");
}

// ---- keys, delays, the break key ----

TEST_F(ConsoleTest, PollKey) {
  m.pc.type(Key::Extended(host::scan::Up));
  m.pc.type(Key::Char('a'));
  // A key without a character comes back as two bytes, a zero and its scan code. The explicit
  // length is needed because the string would otherwise end at the zero.
  EXPECT_EQ(con().PollKey(), std::string("\0\x48", 2));
  EXPECT_EQ(con().PollKey(), "a");
  // With the keyboard kept open, an empty queue gives an empty string; without this the poll would
  // halt.
  m.pc.setKeepOpen(true);
  EXPECT_EQ(con().PollKey(), "");
  m.pc.type(Key::Char(13));
  EXPECT_EQ(con().PollKey(), "\r");
}

TEST_F(ConsoleTest, PollKeyTakesScriptedKeysOneAtATimeThenHalts) {
  m.pc.script("xy");
  EXPECT_EQ(con().PollKey(), "x");
  // The second scripted key is not in the queue yet: each poll brings in one key. Once the script
  // is used up, the next poll halts.
  EXPECT_EQ(m.pc.keyboard.size(), 0u);
  EXPECT_EQ(con().PollKey(), "y");
  EXPECT_EQ(JumpOf([&] { con().PollKey(); }), rt::kHalt);
}

TEST_F(ConsoleTest, DelayWaitsTheRoundedNumberOfTicks) {
  struct Case {
    double seconds;
    uint64_t ticks;
  };
  const double r = host::kTickRate;
  // The wait is seconds times the tick rate, rounded to the nearest whole number with halves going
  // to the even one: 1.5 ticks and 2.5 ticks both become 2, and 3.5 becomes 4. A delay under half
  // a tick does not wait at all.
  const Case cases[] = {
      {0.5, 9},     {1.5, 27},    {0, 0},       {0.02, 0},    {0.03, 1},
      {0.5 / r, 0}, {1.5 / r, 2}, {2.5 / r, 2}, {3.5 / r, 4},  // ties go to even
  };
  for (const Case& c : cases) {
    // The timer's count runs on through all cases, so only the difference belongs to this one.
    const uint64_t before = m.pc.timer.waits();
    con().Delay(c.seconds);
    EXPECT_EQ(m.pc.timer.waits() - before, c.ticks) << c.seconds;
    EXPECT_EQ(con().state().delayCount, 0u);
  }
}

// A program thread that wakes late, after the tick count has moved on by `step` ticks.
class LateWakingTimer final : public host::Timer {
 public:
  explicit LateWakingTimer(uint32_t step) : step_(step) {}
  uint32_t ticks() override { return ticks_; }
  void waitForChange(uint32_t seen) override {
    ++waits_;
    // Time moves only if the caller has already seen the current tick; a caller that is behind
    // returns at once with the count unchanged.
    if (ticks_ == seen) ticks_ += step_;
  }
  uint64_t waits() const { return waits_; }

 private:
  uint32_t step_;
  uint32_t ticks_ = 0;
  uint64_t waits_ = 0;
};

TEST(Delay, TicksMissedWhileAsleepCountTowardsTheDelay) {
  struct Case {
    uint32_t ticksPerWake;
    double seconds;
    uint64_t waits;
  };
  // Half a second is 9 ticks and one and a half are 27. At 2 ticks per wake, five waits cover 10,
  // one more than needed, and 30 ticks cover 27 in a single wait. The remaining count must stop at
  // zero and not go below it.
  const Case cases[] = {{2, 0.5, 5}, {3, 1.5, 9}, {9, 0.5, 1}, {30, 1.5, 1}};
  for (const Case& c : cases) {
    host::HeadlessMachine pc;
    LateWakingTimer timer(c.ticksPerWake);
    // The runtime takes video, keyboard and dos from the headless machine, and only the timer is
    // replaced.
    rt::Runtime rt(host::Machine{pc.video, pc.keyboard, timer, pc.dos});
    rt.console.Delay(c.seconds);
    EXPECT_EQ(timer.waits(), c.waits) << c.ticksPerWake << " " << c.seconds;
    EXPECT_EQ(rt.console.state().delayCount, 0u);
  }
}

TEST_F(ConsoleTest, DelayOutOfRangeRaisesFiveWithoutWaiting) {
  // -0.001 would round to no ticks and is refused all the same, so the range is checked on the
  // seconds, before rounding. NaN has to be refused as well, though it compares false with every
  // limit.
  for (double s : {-0.001, -1.0, 86400.5, 1e30, std::nan("")}) {
    EXPECT_EQ(RaisedError(m.rt, [&] { con().Delay(s); }), 5) << s;
  }
  EXPECT_EQ(m.pc.timer.waits(), 0u);
}

TEST_F(ConsoleTest, KeyPressedBeforeADelayIsStillThereAfterIt) {
  m.pc.type(Key::Char('k'));
  con().Delay(1.5);
  EXPECT_EQ(m.pc.keyboard.size(), 1u);
  EXPECT_EQ(con().PollKey(), "k");
}

// A pending break stops the call before it shows anything, even when the text is empty. It also
// clears the break flag and throws away the keys typed ahead, so the next case starts with an
// empty queue.
TEST_F(ConsoleTest, BreakEndsTheProgramAtPrintAndKeyRead) {
  struct Case {
    const char* what;
    std::function<void(rt::Console&)> op;
  };
  const Case cases[] = {
      {"PrintText", [](rt::Console& c) { c.PrintText("x"); }},
      {"PrintText empty", [](rt::Console& c) { c.PrintText(""); }},
      {"PrintNumber", [](rt::Console& c) { c.PrintNumber(1); }},
      {"PromptLine", [](rt::Console& c) { c.PromptLine(""); }},
      {"PollKey", [](rt::Console& c) { c.PollKey(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    con().ClearScreen();
    // PollKey looks at the break flag only when a key is waiting, so its case needs something in
    // the queue.
    m.pc.type("typed ahead");
    m.pc.type(kEnter);
    m.pc.keyboard.requestBreak();
    EXPECT_EQ(JumpOf([&] { c.op(con()); }), rt::kEndProgram);
    EXPECT_FALSE(m.pc.keyboard.breakRequested());
    EXPECT_EQ(m.pc.keyboard.size(), 0u);
    EXPECT_EQ(m.Row(1), Padded(""));
    EXPECT_FALSE(m.pc.video.cursor().visible);
  }
}

TEST_F(ConsoleTest, BreakWaitsForThePrintOrKeyReadThatFollows) {
  // Keeps the PollKey below, which finds no key, from halting the program before the rest is
  // checked.
  m.pc.setKeepOpen(true);
  m.pc.keyboard.requestBreak();
  con().EndLine();
  con().SetCursor(3, 3);
  con().Delay(0.5);
  EXPECT_EQ(con().PollKey(), "");  // no key waiting: the flag is not looked at
  // WriteCharacter puts out a single byte without looking at the flag, unlike PrintText, so the
  // break is still pending afterwards.
  con().WriteCharacter('w');
  EXPECT_TRUE(m.pc.keyboard.breakRequested());
  m.pc.type(Key::Char('k'));
  EXPECT_EQ(JumpOf([&] { con().PollKey(); }), rt::kEndProgram);
}

// ---- strings ----

TEST_F(ConsoleTest, ConcatJoinsAndRefusesBeyond32767Bytes) {
  EXPECT_EQ(rt::Concat(m.rt, "DEL ", "A:\\X"), "DEL A:\\X");
  EXPECT_EQ(rt::Concat(m.rt, "", ""), "");
  // 16384 + 16383 is exactly 32767, the longest result allowed; two halves of 16384 are one byte
  // too many and raise 15.
  const std::string half(16384, 'a');
  EXPECT_EQ(rt::Concat(m.rt, half, std::string(16383, 'b')).size(), 32767u);
  EXPECT_EQ(RaisedError(m.rt, [&] { rt::Concat(m.rt, half, half); }), 15);
  EXPECT_EQ(RaisedError(m.rt, [&] { rt::Concat(m.rt, std::string(32767, 'a'), "b"); }), 15);
}

TEST(TextEquals, SameLengthAndBytes) {
  struct Case {
    std::string left, right;
    bool equal;
  };
  // Case and trailing blanks count. The explicit lengths keep the zero byte and what follows it,
  // so a comparison that stopped at the zero would wrongly find the first of the two equal to "a".
  const Case cases[] = {
      {"", "", true},
      {"y", "y", true},
      {"y", "Y", false},
      {"", " ", false},
      {"a", "a ", false},
      {"ab", "ba", false},
      {std::string("a\0b", 3), "a", false},
      {std::string("a\0b", 3), std::string("a\0b", 3), true},
  };
  for (const Case& c : cases) EXPECT_EQ(rt::TextEquals(c.left, c.right), c.equal);
}

TEST_F(ConsoleTest, StoreSingleOverflowsOnlyBeyondTheSingleRange) {
  struct Case {
    double value;
    bool overflow;
  };
  // The limit is not the largest single itself but the midpoint between it and the next power of
  // two. Values below the midpoint round down and are accepted; from the midpoint up they
  // overflow.
  const Case cases[] = {
      {FLT_MAX, false},
      {-FLT_MAX, false},
      {0x1.fffffefffffffp127, false},  // still rounds down to the largest single
      {0x1.ffffffp127, true},          // the halfway point rounds up, to infinity
      {3.5e38, true},
      {-1e39, true},
      {HUGE_VAL, true},
      {1e-50, false},  // underflow is no error
  };
  for (const Case& c : cases) {
    const float stored = rt::StoreSingle(m.rt, c.value);
    // Holds for the overflowing cases too, infinity included: what is stored is a finite number,
    // and the error is reported separately.
    EXPECT_TRUE(std::isfinite(stored));
    const std::optional<int> raised =
        RaisedError(m.rt, [&] { m.rt.trap.RaisePendingArithmetic(); });
    EXPECT_EQ(raised, c.overflow ? std::optional<int>(6) : std::nullopt) << c.value;
  }
}

}  // namespace
